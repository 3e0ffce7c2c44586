#pragma once
// The built-in page resources (templates, style sheet, pictures). Names are stored upper case;
// every lookup ignores letter case, so pages may spell them "@html_css".
#include <QByteArray>
#include <QStringView>
#include <optional>

namespace hb::resources {

// A fresh copy of the named resource's bytes; nullopt for a name that is no resource.
std::optional<QByteArray> Find(QStringView name);

}  // namespace hb::resources

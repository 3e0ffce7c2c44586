#pragma once
// Toolbar, menu and tree pictures, drawn in code at 1x and 2x so they stay crisp.
#include <QIcon>
#include <QImage>
#include <vector>

namespace hb::icons {

// Main toolbar, 24 x 24.
QIcon Home();      // a house
QIcon Reload();    // a page with two green arrows
QIcon Options();   // a disc with a ticked document
// List toolbar, 16 x 16.
QIcon Print();
QIcon Magnifier();
// TreeIcons, 16 x 16: 0 stack of folders, 1 aircraft, 2 single folder, 3 window with a coloured grid.
QIcon TreeIcon(int index);
// AirIcons2's one picture: a blue disc, 16 x 16.
QImage BlueDisc();

}  // namespace hb::icons

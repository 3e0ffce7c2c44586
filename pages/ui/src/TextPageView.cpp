/*
 * Shows an HTML page in a QTextBrowser and lays real Qt widgets over it for its form fields.
 * SetPage first rewrites the markup, leaving an image placeholder of the same size for each
 * widget, then records where the placeholders ended up in the document. PlaceControls moves the
 * widgets onto those places whenever the layout, the window size or the scroll position changes.
 * controls_ and controlAt_ run in parallel by index, while form_ keeps the fields in page order
 * for the lines sent with a click. Printing works on a cleaned clone, so the document on screen
 * stays as it is.
 */
#include "pages/TextPageView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/EditWrites.h"
#include "pages/PageText.h"

namespace hb {

namespace {

// Scheme of the placeholder images: "hb-control:3" stands for controls_[3]. AddControl writes it,
// SetPage reads the index back from the URL's path, and LoadResource answers it with a blank
// pixel.
const QString kControlScheme = QStringLiteral("hb-control");

// Character references of attribute values and text-area text: the ones the pages write, the
// numeric forms, and the few named ones the templates use.
QString DecodeEntities(QStringView text) {
  static const QHash<QString, QChar> named{
      {QStringLiteral("amp"), u'&'},      {QStringLiteral("lt"), u'<'},
      {QStringLiteral("gt"), u'>'},       {QStringLiteral("quot"), u'"'},
      {QStringLiteral("apos"), u'\''},    {QStringLiteral("nbsp"), QChar(0xA0)},
      {QStringLiteral("trade"), QChar(0x2122)}, {QStringLiteral("raquo"), QChar(0xBB)},
      {QStringLiteral("middot"), QChar(0xB7)}, {QStringLiteral("copy"), QChar(0xA9)}};
  // Copies the text up to each '&', then the decoded character. "AT&amp;T" has amp at 2 and semi
  // at 6, so ref is "amp", '&' is written and the scan goes on at 7, giving "AT&T". Decoded output
  // is not scanned again.
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype amp = text.indexOf(u'&', i);
    if (amp < 0) break;
    out += text.sliced(i, amp - i);
    const qsizetype semi = text.indexOf(u';', amp + 1);
    // With no ';' within 12 characters the '&' is ordinary text, as in "R&D". Only the '&' is
    // consumed, so a real reference shortly behind it is still found.
    if (semi < 0 || semi - amp > 12) {
      out += u'&';
      i = amp + 1;
      continue;
    }
    const QStringView ref = text.sliced(amp + 1, semi - amp - 1);
    bool ok = false;
    uint code = 0;
    if (ref.startsWith(u'#')) {
      // "&#x41;" and "&#65;" both give 65, the letter A. The size check comes before ref[1]
      // because "&#;" leaves only the '#'. Zero, surrogates and values above 0x10FFFF clear ok, so
      // such a reference ends up copied as it was written.
      code = (ref.size() > 1 && (ref[1] == u'x' || ref[1] == u'X')) ? ref.sliced(2).toUInt(&ok, 16)
                                                                    : ref.sliced(1).toUInt(&ok, 10);
      ok = ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    }
    if (ok) {
      out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    } else if (const auto it = named.constFind(ref.toString()); it != named.constEnd()) {
      out += *it;
    } else {
      // An unknown name stays in the text with its '&' and ';'. The lookup is case-sensitive, so
      // "&AMP;" is one of these.
      out += text.sliced(amp, semi - amp + 1);
    }
    i = semi + 1;
  }
  out += text.sliced(i);
  return out;
}

// Line breaks as the HTML parser leaves them: CR LF and CR become LF.
QString NormalisedBreaks(QString text) {
  // The pair has to go first: with the single CR replaced before it, "\r\n" would turn into two
  // line feeds.
  text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':'; }

// Reads the attributes of a start tag from pos (just behind its name) up to its '>'; returns
// the position behind the '>' (the text's end for a tag that never closes).
qsizetype ReadAttributes(QStringView html, qsizetype pos, QHash<QString, QString>& attributes) {
  const qsizetype n = html.size();
  while (pos < n) {
    while (pos < n && (html[pos].isSpace() || html[pos] == u'/')) ++pos;
    if (pos >= n) break;
    if (html[pos] == u'>') return pos + 1;
    const qsizetype start = pos;
    while (pos < n && !html[pos].isSpace() && html[pos] != u'=' && html[pos] != u'>' &&
           html[pos] != u'/')
      ++pos;
    const QString key = html.sliced(start, pos - start).toString().toLower();
    // Looks past spaces for a '=' without moving pos. In "checked name=x" it meets the 'n', so
    // "checked" gets an empty value and the next pass reads "name" from where pos still stands.
    qsizetype look = pos;
    while (look < n && html[look].isSpace()) ++look;
    QString value;
    if (look < n && html[look] == u'=') {
      pos = look + 1;
      while (pos < n && html[pos].isSpace()) ++pos;
      if (pos < n && (html[pos] == u'"' || html[pos] == u'\'')) {
        const QChar quote = html[pos];
        qsizetype end = html.indexOf(quote, pos + 1);
        // A quote that is never closed takes the rest of the text as its value; the min() below
        // then keeps pos from passing n.
        if (end < 0) end = n;
        value = DecodeEntities(html.sliced(pos + 1, end - pos - 1));
        pos = std::min(end + 1, n);
      } else {
        const qsizetype vs = pos;
        while (pos < n && !html[pos].isSpace() && html[pos] != u'>') ++pos;
        // An unquoted value ends at a space or '>' only, so the slash in src=a/b.png belongs to
        // it.
        value = DecodeEntities(html.sliced(vs, pos - vs));
      }
    }
    // The first of several equal attributes wins, as in an HTML parser. Keys are in lower case by
    // now, so "ID" and "id" count as the same one.
    if (!key.isEmpty() && !attributes.contains(key)) attributes.insert(key, value);
    if (pos == start) ++pos;  // a stray character
  }
  return n;
}

// The page text with every <input> and <textarea> replaced by what control() gives for it
// (tag, attributes, the text area's text), pictures without a source left out, and the sources
// of the thumbnails (class "thumb") collected.
QString RewritePage(const QString& html,
                    const std::function<QString(const QString&, const QHash<QString, QString>&,
                                                const QString&)>& control,
                    QList<QString>& thumbs) {
  QString out;
  out.reserve(html.size() + 256);
  const QStringView text(html);
  const qsizetype n = text.size();
  qsizetype pos = 0;
  while (pos < n) {
    const qsizetype lt = text.indexOf(u'<', pos);
    if (lt < 0) break;
    out += text.sliced(pos, lt - pos);
    // Comments are copied unread, so a field inside one creates no widget. One that never closes
    // takes the rest of the page.
    if (text.sliced(lt).startsWith(QLatin1StringView("<!--"))) {
      const qsizetype end = text.indexOf(QLatin1StringView("-->"), lt + 4);
      const qsizetype stop = end < 0 ? n : end + 3;
      out += text.sliced(lt, stop - lt);
      pos = stop;
      continue;
    }
    qsizetype p = lt + 1;
    while (p < n && IsNameChar(text[p])) ++p;
    const QString tag = text.sliced(lt + 1, p - lt - 1).toString().toLower();
    if (tag.isEmpty()) {  // an end tag, a declaration, or a lone '<'
      // Only the '<' is written here; the rest of "</p>", say, goes out as plain text on the next
      // pass.
      out += u'<';
      pos = lt + 1;
      continue;
    }
    QHash<QString, QString> attributes;
    const qsizetype tagEnd = ReadAttributes(text, p, attributes);
    if (tag == QLatin1StringView("style") || tag == QLatin1StringView("script")) {
      // Their text is no markup.
      const qsizetype close = text.indexOf(QString(QLatin1StringView("</") + tag), tagEnd, Qt::CaseInsensitive);
      // Stops in front of the closing tag, which the next pass copies like any other end tag.
      const qsizetype stop = close < 0 ? n : close;
      out += text.sliced(lt, stop - lt);
      pos = stop;
    } else if (tag == QLatin1StringView("input")) {
      // control() runs strictly in document order, here and for text areas. The widget indices
      // therefore rise along the page, on which tab order and the backward walk in PrintableCopy
      // depend.
      out += control(tag, attributes, QString());
      pos = tagEnd;
    } else if (tag == QLatin1StringView("textarea")) {
      const qsizetype close = text.indexOf(QLatin1StringView("</textarea"), tagEnd, Qt::CaseInsensitive);
      const qsizetype stop = close < 0 ? n : close;
      QString content = NormalisedBreaks(DecodeEntities(text.sliced(tagEnd, stop - tagEnd)));
      if (content.startsWith(u'\n')) content.remove(0, 1);  // as the parser drops it
      out += control(tag, attributes, content);
      const qsizetype gt = close < 0 ? n : text.indexOf(u'>', close);
      pos = gt < 0 ? n : gt + 1;
    } else if (tag == QLatin1StringView("img")) {
      const QString source = attributes.value(QStringLiteral("src")).trimmed();
      if (!source.isEmpty()) {
        // Whole class names are compared: "big thumb" matches, "thumbs" does not. The source is
        // stored trimmed and decoded, since FitPictures compares it with the image name in the
        // finished document.
        if (attributes.value(QStringLiteral("class")).split(u' ').contains(QLatin1StringView("thumb")))
          thumbs << source;
        out += text.sliced(lt, tagEnd - lt);
      }
      pos = tagEnd;
    } else {
      out += text.sliced(lt, tagEnd - lt);
      pos = tagEnd;
    }
  }
  if (pos < n) out += text.sliced(pos);
  return out;
}

// A transparent pixel, handed out wherever a null image would make QTextDocument look for the
// picture by itself.
QImage Blank() {
  QImage image(1, 1, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

// Calls f(fragment) for every fragment of doc, in document order.
template <typename F>
void ForEachFragment(const QTextDocument* doc, F f) {
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().isValid()) f(it.fragment());
}

// Every frame below frame (tables included), in document order.
void CollectFrames(QTextFrame* frame, QList<QTextFrame*>& out) {
  for (QTextFrame* child : frame->childFrames()) {
    out << child;
    CollectFrames(child, out);
  }
}

// Text a printed page can show on white paper: grey and light text in black.
bool NeedsInk(const QColor& c) { return c.hslSaturation() < 40 || c.lightness() > 180; }

}  // namespace

// The text part: loads through the view, reports links by their raw href.
class PageBrowser : public QTextBrowser {
 public:
  explicit PageBrowser(TextPageView* view) : QTextBrowser(view), view_(view) {
    // With both switches off a click ends in anchorClicked alone, and the browser never replaces
    // the text that SetPage gave it.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::NoContextMenu);
    // FitPictures edits the document through cursors; with undo off those edits pile up no undo
    // steps.
    document()->setUndoRedoEnabled(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl&) {
      // The URL has its scheme in lower case; the page's own text is reported.
      QString href = released_;
      if (href.isEmpty()) {  // by the keyboard: the link is the selection
        QTextCursor c = textCursor();
        // charFormat() describes the character before the cursor, so the cursor goes one step into
        // the selection to read the link's own format.
        c.setPosition(c.selectionStart());
        c.movePosition(QTextCursor::NextCharacter);
        href = c.charFormat().anchorHref();
      }
      if (href.isEmpty()) return;
      // A link within the page leads to its anchor; nothing to report.
      if (href.startsWith(u'#')) {
        scrollToAnchor(href.mid(1));
        return;
      }
      // Queued, so handlers may open modal windows after the click has been handled.
      QPointer<TextPageView> view(view_);
      QTimer::singleShot(0, view_, [view, href] {
        if (view) Q_EMIT view->hotSpotClick(href);
      });
    });
    // A new layout can move every placeholder, so the widgets follow each change of the document's
    // size.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { view_->PlaceControls(); });
  }

  QVariant loadResource(int type, const QUrl& name) override {
    return view_->LoadResource(type, name);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Must be set before the base call, which emits anchorClicked from within. It is cleared
    // afterwards so that a link opened later by the keyboard does not report the href of an old
    // click.
    released_ = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
    released_.clear();
  }
  void resizeEvent(QResizeEvent* event) override {
    QTextBrowser::resizeEvent(event);
    // Pictures first: fitting them changes line heights and so the places of the controls below.
    view_->FitPictures();
    view_->PlaceControls();
  }
  // Tab from a field goes to the page's next control (QTextBrowser would take it for its links),
  // and from the last one out of the page.
  bool focusNextPrevChild(bool next) override {
    QWidget* focus = QApplication::focusWidget();
    // The fields are children of the viewport, which tells Tab pressed in a field from Tab pressed
    // in the text itself.
    if (focus && viewport()->isAncestorOf(focus))
      return view_->FocusNextControl(focus, next) || QWidget::focusNextPrevChild(next);
    return QTextBrowser::focusNextPrevChild(next);
  }
  void scrollContentsBy(int dx, int dy) override {
    QTextBrowser::scrollContentsBy(dx, dy);
    // Positions are computed from the scroll bar values each time, not shifted by dx and dy, so no
    // error can add up.
    view_->PlaceControls();
  }

 private:
  // Not owned: the view is this browser's parent and outlives it.
  TextPageView* view_;
  QString released_;
};

TextPageView::TextPageView(QWidget* parent) : PageView(parent), browser_(new PageBrowser(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  setFocusProxy(browser_);
}

TextPageView::~TextPageView() = default;

// WebPageView.cpp defines this function and RegisterScheme too. One program can link only one of
// the two files, and that choice decides which viewer it gets.
PageView* CreatePageView(QWidget* parent) { return new TextPageView(parent); }

void PageView::RegisterScheme() {}  // QTextBrowser asks the view itself

QTextBrowser* TextPageView::Browser() const { return browser_; }

QList<QWidget*> TextPageView::Controls() const { return QList<QWidget*>(controls_.begin(), controls_.end()); }

QSize TextPageView::PictureSize(const QString& source) const {
  // pictures_ is keyed by the URL given to LoadResource, so the source is resolved against the
  // base URL before the lookup. An invalid size means the picture is not loaded yet or could not
  // be read.
  const QUrl url = browser_->document()->baseUrl().resolved(QUrl(source));
  const auto it = pictures_.constFind(url);
  return it == pictures_.constEnd() ? QSize() : it->size();
}

// Creates the widget for one form element and returns the markup that holds its place. Hidden
// fields and ticked boxes get no widget: they leave an entry in form_ and return an empty string.
// Widgets are children of the viewport, so they are clipped with the text.
QString TextPageView::AddControl(const QString& tag, const QHash<QString, QString>& attributes,
                                 const QString& text) {
  QWidget* widget = nullptr;
  QSize size;
  const QString name = attributes.value(QStringLiteral("name"));
  // A missing type means "text", and any type not named below ends in the last branch as a
  // one-line field.
  const QString type = attributes.value(QStringLiteral("type"), QStringLiteral("text")).toLower();
  const QFontMetrics metrics(font());
  if (tag == QLatin1StringView("textarea")) {
    auto* edit = new QPlainTextEdit(browser_->viewport());
    edit->setPlainText(pages::AsParsed(text));
    edit->setTabChangesFocus(true);
    // toInt() gives 0 for text that is no number, so rows="abc" becomes 1 row, and rows="5000"
    // becomes 100.
    const int rows = std::clamp(attributes.value(QStringLiteral("rows"), QStringLiteral("2")).toInt(), 1, 100);
    int width = std::clamp(attributes.value(QStringLiteral("cols"), QStringLiteral("20")).toInt(), 1, 500) *
                metrics.averageCharWidth();
    // A pixel width in the style overrides cols: "width: 300px" gives 300. A percentage does not
    // match and leaves the width from cols.
    static const QRegularExpression widthRule(QStringLiteral("width\\s*:\\s*(\\d+)px"));
    const QRegularExpressionMatch m = widthRule.match(attributes.value(QStringLiteral("style")));
    if (m.hasMatch()) width = std::clamp(m.captured(1).toInt(), 20, 4000);
    // For 3 rows, a line spacing of 16 and a frame of 1 the height is 48 + 2 + 8 = 58.
    size = QSize(width, rows * metrics.lineSpacing() + 2 * edit->frameWidth() + 8);
    widget = edit;
  } else if (type == QLatin1StringView("button") || type == QLatin1StringView("submit") ||
             type == QLatin1StringView("reset")) {
    auto* button = new QPushButton(attributes.value(QStringLiteral("value")), browser_->viewport());
    button->setAccessibleName(button->text());
    // In a dialog an auto-default button could be pressed by Enter typed in some other field.
    button->setAutoDefault(false);
    // Submit and reset have no action of their own here: without an onclick the button is shown
    // but reports nothing.
    if (attributes.contains(QStringLiteral("onclick"))) {
      const QString onclick = attributes.value(QStringLiteral("onclick"));
      button->setProperty("onclick", onclick);
      connect(button, &QPushButton::clicked, this, [this, onclick] { Clicked(onclick); });
    }
    // Buttons go into controls_ but not into form_, so they never add a form line.
    controls_.push_back(button);
    size = button->sizeHint();
    widget = button;
  } else if (type == QLatin1StringView("hidden")) {
    // An entry without a widget carries its name and value itself. It is pushed in turn with the
    // visible fields, which keeps the lines in page order.
    form_.push_back({nullptr, name, pages::AsParsed(attributes.value(QStringLiteral("value")))});
    return {};
  } else if (type == QLatin1StringView("checkbox") || type == QLatin1StringView("radio") ||
             type == QLatin1StringView("image") || type == QLatin1StringView("file")) {
    // No page of ours has them; a ticked box keeps its line.
    if (attributes.contains(QStringLiteral("checked")) && type != QLatin1StringView("image") &&
        type != QLatin1StringView("file"))
      form_.push_back({nullptr, name, attributes.value(QStringLiteral("value"), QStringLiteral("on"))});
    return {};
  } else {
    auto* edit = new QLineEdit(browser_->viewport());
    // A one-line field holds no line breaks.
    QString value = pages::AsParsed(attributes.value(QStringLiteral("value")));
    value.remove(u'\r');
    value.remove(u'\n');
    edit->setText(value);
    // setText() leaves the cursor at the end; moved to the front, a long value shows its
    // beginning.
    edit->setCursorPosition(0);
    if (type == QLatin1StringView("password")) edit->setEchoMode(QLineEdit::Password);
    const int chars = std::clamp(attributes.value(QStringLiteral("size"), QStringLiteral("20")).toInt(), 1, 500);
    size = QSize(chars * metrics.averageCharWidth() + 8, edit->sizeHint().height());
    widget = edit;
  }
  if (tag == QLatin1StringView("textarea") || widget->inherits("QLineEdit")) {
    widget->setProperty("formName", name);
    const QString label = attributes.value(QStringLiteral("aria-label"));
    widget->setAccessibleName(label.isEmpty() ? name : label);
    controls_.push_back(widget);
    // Name and value stay empty here: CurrentFormLines reads the name from the widget's property
    // and the text from the widget, so it sees what the user has typed by then.
    form_.push_back({widget, QString(), QString()});
  }
  widget->resize(size);
  widget->hide();  // shown once placed
  // The index is that of the widget pushed last, so the push has to come before this. A third
  // widget of 160 by 24 gives the source "hb-control:2" with width 160 and height 24, and the text
  // flows around exactly that area.
  return tr("<img src=\"%1:%2\" width=\"%3\" height=\"%4\">")
      .arg(kControlScheme)
      .arg(controls_.size() - 1)
      .arg(size.width())
      .arg(size.height());
}

void TextPageView::SetPage(const QString& html) {
  for (QWidget* w : controls_) {
    // Hidden at once, but deleted only from the event loop, so a SetPage reached from one of these
    // widgets' own events does not destroy it in the middle of a call.
    w->hide();
    w->deleteLater();
  }
  // All page state is emptied before RewritePage, because AddControl appends to controls_ and
  // form_ and the placeholder indices must start at 0.
  controls_.clear();
  controlAt_.clear();
  form_.clear();
  pictures_.clear();
  thumbs_.clear();
  const QString text = RewritePage(
      html,
      [this](const QString& tag, const QHash<QString, QString>& attributes, const QString& content) {
        return AddControl(tag, attributes, content);
      },
      thumbs_);
  browser_->document()->clear();
  browser_->setHtml(text);
  // -1 marks a widget whose placeholder did not make it into the document: PlaceControls hides it
  // and PrintableCopy passes over it.
  controlAt_.assign(controls_.size(), -1);
  ForEachFragment(browser_->document(), [this](const QTextFragment& fragment) {
    const QTextCharFormat format = fragment.charFormat();
    if (!format.isImageFormat()) return;
    const QUrl url(format.toImageFormat().name());
    if (url.scheme() != kControlScheme) return;
    // Each placeholder has a name of its own, so it never shares a fragment with a neighbour and
    // the fragment's position is that of its single character.
    const size_t index = url.path().toUInt();
    if (index < controlAt_.size()) controlAt_[index] = fragment.position();
  });
  browser_->verticalScrollBar()->setValue(0);
  browser_->horizontalScrollBar()->setValue(0);
  FitPictures();
  PlaceControls();
  ++loads_;
  // Emitted before SetPage returns, with the new page in place and counted in loads_.
  Q_EMIT pageLoaded(true);
}

QPoint TextPageView::ScrollPosition() const {
  return {browser_->horizontalScrollBar()->value(), browser_->verticalScrollBar()->value()};
}

void TextPageView::ScrollTo(const QPoint& position) {
  // The whole page laid out first, so the scroll bars reach as far as it does.
  browser_->document()->documentLayout()->documentSize();
  // Scroll bars clamp to their range, so a position beyond the page ends at its edge.
  browser_->horizontalScrollBar()->setValue(position.x());
  browser_->verticalScrollBar()->setValue(position.y());
}

QVariant TextPageView::LoadResource(int type, const QUrl& name) {
  QImage image;
  if (name.scheme() == kControlScheme) return Blank();
  if (name.scheme() == QLatin1StringView("hb") && name.host() == QLatin1StringView("file")) {
    // From this host only pictures are read; a style sheet asked for here comes back empty.
    if (type == QTextDocument::ImageResource) {
      QImageReader reader(FilePath(name));  // within Qt's allocation limit
      // The format is taken from the data, so a picture with the wrong file extension still loads.
      reader.setDecideFormatFromContent(true);
      image = reader.read();
    }
  } else {
    // Gives the source back as the page wrote it: "@a%20b" becomes "@a b".
    const QString source = QUrl::fromPercentEncoding(name.toString(QUrl::FullyEncoded).toUtf8());
    if (source.startsWith(u'@')) {
      if (const std::optional<QByteArray> bytes = pages::HtmlViewRequestFile(source)) {
        if (type == QTextDocument::StyleSheetResource) return QString::fromLatin1(*bytes);
        image.loadFromData(*bytes);
      }
    }
  }
  if (type == QTextDocument::StyleSheetResource) return QString();
  if (image.isNull()) return Blank();  // nothing else is read, here or by the document itself
  pictures_.insert(name, image);
  return image;
}

QStringList TextPageView::CurrentFormLines() const {
  QStringList lines;
  // Entries without a name give no line. A text area gives one list entry, with its line feeds
  // inside.
  for (const FormEntry& entry : form_) {
    if (!entry.widget) {
      if (!entry.name.isEmpty()) lines << entry.name + u'=' + entry.value;
      continue;
    }
    const QString name = entry.widget->property("formName").toString();
    if (name.isEmpty()) continue;
    if (const auto* line = qobject_cast<const QLineEdit*>(entry.widget))
      lines << name + u'=' + line->text();
    else if (const auto* text = qobject_cast<const QPlainTextEdit*>(entry.widget))
      lines << name + u'=' + text->toPlainText();
  }
  return lines;
}

void TextPageView::FormLines(std::function<void(const QStringList&)> done) {
  // The lines are read now and delivered from the event loop. The timer is bound to this view, so
  // done is not called once the view is gone.
  QTimer::singleShot(0, this, [done = std::move(done), lines = CurrentFormLines()] { done(lines); });
}

void TextPageView::Clicked(const QString& onclick) {
  // Queued, as the web view reports it: handlers may open modal windows or replace the page.
  QPointer<TextPageView> self(this);
  // The form is captured at the click itself; changes made before the timer fires do not alter the
  // lines reported.
  QTimer::singleShot(0, this, [self, onclick, lines = CurrentFormLines()] {
    if (self) Q_EMIT self->objectClick(onclick, lines);
  });
}

bool TextPageView::FocusNextControl(QWidget* from, bool next) {
  const auto at = std::find_if(controls_.begin(), controls_.end(), [from](QWidget* w) {
    // The focus may sit in a child of the control, so an ancestor counts as a match too.
    return w == from || w->isAncestorOf(from);
  });
  if (at == controls_.end()) return false;
  const std::ptrdiff_t step = next ? 1 : -1;
  // The index is signed because stepping back from 0 gives -1, which ends the loop. There is no
  // wrap: past either end the caller passes the focus out of the page.
  for (std::ptrdiff_t i = (at - controls_.begin()) + step;
       i >= 0 && i < std::ptrdiff_t(controls_.size()); i += step) {
    QWidget* w = controls_[size_t(i)];
    if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return false;
}

void TextPageView::PlaceControls() {
  // Asking for block rectangles can make the layout advance and report a new size, which calls
  // this method again; the flag cuts that loop.
  if (placing_) return;
  placing_ = true;
  QTextDocument* doc = browser_->document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  const QPoint scroll(browser_->horizontalScrollBar()->value(), browser_->verticalScrollBar()->value());
  for (size_t i = 0; i < controls_.size(); ++i) {
    QWidget* widget = controls_[i];
    // While setHtml runs, controls_ is filled but controlAt_ still empty. A call from the layout
    // in that phase reads -1 and hides the widget.
    const int pos = i < controlAt_.size() ? controlAt_[i] : -1;
    const QTextBlock block = pos >= 0 ? doc->findBlock(pos) : QTextBlock();
    if (!block.isValid() || !block.layout()) {
      widget->hide();
      continue;
    }
    // Asked for before the line, since the layout works lazily and this call brings it as far as
    // the block.
    const QRectF box = layout->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(pos - block.position());
    if (!line.isValid()) {
      widget->hide();
      continue;
    }
    // Where the place stands on its line: its middle on the base line (the default), its top
    // at the line's top, or its bottom on the base line.
    QTextCursor at(doc);
    // One past the placeholder, again because charFormat() looks at the character before the
    // cursor.
    at.setPosition(pos + 1);
    const QTextCharFormat::VerticalAlignment align = at.charFormat().verticalAlignment();
    // With the box at 100, the line at 20 and an ascent of 16 the base line is 136. A widget 24
    // high then gets y = 112 by default, 124 for middle and 120 for top.
    const qreal baseline = box.top() + line.y() + line.ascent();
    const qreal x = box.left() + line.cursorToX(pos - block.position());
    const qreal y = align == QTextCharFormat::AlignMiddle ? baseline - widget->height() / 2.0
                    : align == QTextCharFormat::AlignTop  ? box.top() + line.y()
                                                          : baseline - widget->height();
    widget->move(QPointF(x, y).toPoint() - scroll);
    widget->show();
  }
  placing_ = false;
}

void TextPageView::FitPictures() {
  if (thumbs_.isEmpty()) return;
  QTextDocument* doc = browser_->document();
  // A thumbnail takes at most 40 % of the visible width, and at least 1 pixel while the viewport
  // has no width yet.
  const int limit = std::max(1, int(browser_->viewport()->width() * 0.4));
  // Collected first and applied after the walk, because setting a format can split or join the
  // fragments being walked.
  std::vector<std::pair<int, QTextImageFormat>> changes;
  ForEachFragment(doc, [&](const QTextFragment& fragment) {
    const QTextCharFormat format = fragment.charFormat();
    if (!format.isImageFormat()) return;
    QTextImageFormat image = format.toImageFormat();
    if (!thumbs_.contains(image.name())) return;
    QSize natural = PictureSize(image.name());
    if (natural.isEmpty()) {
      doc->resource(QTextDocument::ImageResource, QUrl(image.name()));  // loads it
      natural = PictureSize(image.name());
    }
    if (natural.isEmpty()) return;
    const int width = std::min(natural.width(), limit);
    // Keeps the proportions: 800 by 600 in a viewport 1000 wide is limited to 400, so the height
    // is 600 * 400 / 800 = 300. min() above never enlarges a picture. The product is formed in 64
    // bits so large pictures do not overflow.
    const int height = std::max(1, int(qint64(natural.height()) * width / natural.width()));
    // A picture that already fits is not touched, so a resize that changes nothing causes no new
    // layout.
    if (int(image.width()) == width && int(image.height()) == height) return;
    image.setWidth(width);
    image.setHeight(height);
    // Equal pictures standing side by side share a fragment, one character each, and every one
    // needs the format.
    for (int i = 0; i < fragment.length(); ++i) changes.emplace_back(fragment.position() + i, image);
  });
  for (const auto& [pos, format] : changes) {
    QTextCursor cursor(doc);
    cursor.setPosition(pos);
    cursor.setPosition(pos + 1, QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
  }
}

std::unique_ptr<QTextDocument> TextPageView::PrintableCopy() const {
  std::unique_ptr<QTextDocument> copy(browser_->document()->clone());
  // The clone has no browser to load through, so it gets the decoded pictures under the same URLs.
  for (auto it = pictures_.constBegin(); it != pictures_.constEnd(); ++it)
    copy->addResource(QTextDocument::ImageResource, it.key(), it.value());
  copy->addResource(QTextDocument::ImageResource, QUrl(), Blank());
  // The controls: buttons go, fields print as the text they hold. Back to front, so the
  // positions before stay valid.
  for (size_t i = controls_.size(); i-- > 0;) {
    if (i >= controlAt_.size() || controlAt_[i] < 0) continue;
    QTextCursor cursor(copy.get());
    // With placeholders at 10 and 30, putting "abc" in place of the first would move the second to
    // 32; starting from the last one leaves 10 valid.
    cursor.setPosition(controlAt_[i]);
    cursor.setPosition(controlAt_[i] + 1, QTextCursor::KeepAnchor);
    QString text;
    if (const auto* line = qobject_cast<const QLineEdit*>(controls_[i]))
      text = line->text();
    else if (const auto* area = qobject_cast<const QPlainTextEdit*>(controls_[i]))
      text = area->toPlainText();
    QTextCharFormat plain = cursor.charFormat();
    // Without this the inserted text would still carry the format of an image object.
    plain.setObjectType(QTextFormat::NoObject);
    plain.clearProperty(QTextFormat::ImageName);
    plain.clearProperty(QTextFormat::ImageWidth);
    plain.clearProperty(QTextFormat::ImageHeight);
    cursor.removeSelectedText();
    if (!text.isEmpty()) cursor.insertText(text, plain);
  }
  // No backgrounds; text that needs a background to be seen in black.
  std::vector<std::tuple<int, int, QTextCharFormat>> inks;
  ForEachFragment(copy.get(), [&](const QTextFragment& fragment) {
    QTextCharFormat format = fragment.charFormat();
    bool changed = false;
    if (format.hasProperty(QTextFormat::BackgroundBrush)) {
      format.clearBackground();
      changed = true;
    }
    // Links keep their colour even when it is pale or grey.
    if (format.hasProperty(QTextFormat::ForegroundBrush) && !format.isAnchor() &&
        NeedsInk(format.foreground().color())) {
      format.setForeground(Qt::black);
      changed = true;
    }
    if (changed) inks.emplace_back(fragment.position(), fragment.length(), format);
  });
  for (const auto& [pos, length, format] : inks) {
    QTextCursor cursor(copy.get());
    cursor.setPosition(pos);
    cursor.setPosition(pos + length, QTextCursor::KeepAnchor);
    // Replaces the whole format; a merge can add properties but not take the background away.
    cursor.setCharFormat(format);
  }
  for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
    if (!block.blockFormat().hasProperty(QTextFormat::BackgroundBrush)) continue;
    QTextBlockFormat format = block.blockFormat();
    format.clearBackground();
    QTextCursor(block).setBlockFormat(format);
  }
  QList<QTextFrame*> frames;
  CollectFrames(copy->rootFrame(), frames);
  // CollectFrames lists only what lies below the root, and the root can carry the page's
  // background.
  frames.prepend(copy->rootFrame());
  for (QTextFrame* frame : frames) {
    QTextFrameFormat format = frame->frameFormat();
    if (format.hasProperty(QTextFormat::BackgroundBrush)) {
      format.clearBackground();
      frame->setFrameFormat(format);
    }
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
      for (int r = 0; r < table->rows(); ++r)
        for (int c = 0; c < table->columns(); ++c) {
          QTextTableCell cell = table->cellAt(r, c);
          // cellAt() returns a spanning cell for every place it covers. With a cell over columns 0
          // and 1, cellAt(0, 1) reports column 0 and is skipped, so each cell is handled once.
          if (!cell.isValid() || cell.row() != r || cell.column() != c) continue;
          QTextCharFormat cellFormat = cell.format();
          if (!cellFormat.hasProperty(QTextFormat::BackgroundBrush)) continue;
          cellFormat.clearBackground();
          cell.setFormat(cellFormat);
        }
    }
  }
  return copy;
}

// The device must have its page layout before this call, because the page size is taken from its
// width and height here.
bool TextPageView::Print(QPagedPaintDevice& device) const {
  std::unique_ptr<QTextDocument> doc = PrintableCopy();
  // Laid out for the device itself, on pages of its paint area: the margins are the layout's.
  doc->documentLayout()->setPaintDevice(&device);
  doc->setDocumentMargin(0);
  doc->setPageSize(QSizeF(device.width(), device.height()));
  if (device.width() <= 0 || device.height() <= 0) return false;
  doc->print(&device);
  return true;
}

void TextPageView::PrintToPdf(std::function<void(const QByteArray&)> done,
                              const QPageLayout& layout) {
  QByteArray bytes;
  {
    // Writer and buffer end with this block, the writer first, so nothing still writes to bytes
    // when it is captured below.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Hangarbook"));
    writer.setResolution(300);
    // An empty array is how done learns that the layout was refused or printing failed.
    if (!writer.setPageLayout(layout) || !Print(writer)) bytes.clear();
  }
  QTimer::singleShot(0, this, [done = std::move(done), bytes] { done(bytes); });
}

void TextPageView::PrintOn(std::shared_ptr<QPrinter> printer, const QPageLayout& layout,
                           std::function<void(bool)> done) {
  bool ok = false;
  if (printer && printer->isValid()) {
    // With full page off, the device's width and height cover the area inside the margins, which
    // is what Print lays out for.
    printer->setFullPage(false);
    ok = printer->setPageLayout(layout) && Print(*printer);
  }
  QTimer::singleShot(0, this, [done = std::move(done), ok] { done(ok); });
}

}  // namespace hb

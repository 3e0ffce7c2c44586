// PageProbe for the text view: its document, and its native buttons and fields.
#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "hbtest/PageProbe.h"
#include "hbtest/WebWait.h"
#include "pages/TextPageView.h"

namespace hbtest {

namespace {

hb::TextPageView* Text(hb::PageView* view) { return static_cast<hb::TextPageView*>(view); }
QTextDocument* Doc(hb::PageView* view) { return Text(view)->Browser()->document(); }

// As innerText gives it: line and paragraph breaks as '\n', the ends trimmed.
QString Plain(QString s) {
  s.replace(QChar(0x2028), u'\n');
  s.replace(QChar(0x2029), u'\n');
  s.remove(QChar::ObjectReplacementCharacter);
  s.replace(QChar(0xA0), u' ');
  return s.trimmed();
}

QString CellText(QTextDocument* doc, const QTextTableCell& cell) {
  QTextCursor c(doc);
  c.setPosition(cell.firstPosition());
  c.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
  return Plain(c.selectedText());
}

void Frames(QTextFrame* frame, QList<QTextFrame*>& out) {
  for (QTextFrame* child : frame->childFrames()) {
    out << child;
    Frames(child, out);
  }
}

bool HoldsControl(QTextDocument* doc, QTextTable* table) {
  for (QTextBlock b = doc->findBlock(table->firstPosition()); b.isValid() && b.position() <= table->lastPosition();
       b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat() &&
          it.fragment().charFormat().toImageFormat().name().startsWith(QLatin1StringView("hb-control:")))
        return true;
  return false;
}

// The tables of the page that hold no other table and no control, in page order: a two-column
// one is label | value rows, a one-cell one a value.
void LeafCells(QTextDocument* doc, QStringList* labels, QStringList* values) {
  QList<QTextFrame*> frames;
  Frames(doc->rootFrame(), frames);
  for (QTextFrame* frame : frames) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table || !table->childFrames().isEmpty() || HoldsControl(doc, table)) continue;
    if (table->columns() == 2) {
      for (int r = 0; r < table->rows(); ++r) {
        if (labels) *labels << CellText(doc, table->cellAt(r, 0));
        if (values) *values << CellText(doc, table->cellAt(r, 1));
      }
    } else if (table->columns() == 1 && table->rows() == 1 && values) {
      *values << CellText(doc, table->cellAt(0, 0));
    }
  }
}

// The page's pictures in order (the controls' places left out).
QList<std::pair<int, QTextImageFormat>> Pictures(QTextDocument* doc) {
  QList<std::pair<int, QTextImageFormat>> out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (!f.isImageFormat()) continue;
      const QTextImageFormat image = f.toImageFormat();
      if (image.name().startsWith(QLatin1StringView("hb-control:"))) continue;
      for (int i = 0; i < it.fragment().length(); ++i) out.append({it.fragment().position() + i, image});
    }
  return out;
}

// The page's links in order: href and the positions they cover.
struct Link {
  QString href;
  int start;
  int end;
};
QList<Link> Links(QTextDocument* doc) {
  QList<Link> out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment fr = it.fragment();
      const QTextCharFormat f = fr.charFormat();
      if (!f.isAnchor() || f.anchorHref().isEmpty()) continue;
      if (!out.isEmpty() && out.last().href == f.anchorHref() && out.last().end == fr.position())
        out.last().end = fr.position() + fr.length();
      else
        out.append({f.anchorHref(), fr.position(), fr.position() + fr.length()});
    }
  return out;
}

QList<QTextBlock> TextBlocks(QTextDocument* doc) {
  QList<QTextBlock> out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    if (!Plain(b.text()).isEmpty()) out << b;
  return out;
}

QWidget* Field(hb::PageView* view, const QString& name) {
  for (QWidget* w : Text(view)->Controls())
    if (w->property("formName").toString() == name) return w;
  return nullptr;
}

}  // namespace

bool PageProbe::Loads(const std::function<void()>& action) const {
  const int loads = view_->LoadCount();
  const int ready = view_->ReadyCount();
  action();
  return WaitFor([&] { return view_->LoadCount() > loads && view_->ReadyCount() > ready; });
}

QString PageProbe::Heading() const {
  const QList<QTextBlock> blocks = TextBlocks(Doc(view_));
  return blocks.isEmpty() ? QString() : Plain(blocks[0].text());
}

QString PageProbe::FolderLine() const {
  const QList<QTextBlock> blocks = TextBlocks(Doc(view_));
  return blocks.size() < 2 ? QString() : Plain(blocks[1].text());
}

QString PageProbe::BodyText() const { return Plain(Doc(view_)->toPlainText()); }

QString PageProbe::Title() const { return Doc(view_)->metaInformation(QTextDocument::DocumentTitle); }

QStringList PageProbe::LabelCells() const {
  QStringList labels;
  LeafCells(Doc(view_), &labels, nullptr);
  return labels;
}

QStringList PageProbe::ValueCells() const {
  QStringList values;
  LeafCells(Doc(view_), nullptr, &values);
  return values;
}

QStringList PageProbe::Notices() const {
  // A row that starts with a bold word ending in ':' and goes on.
  QStringList out;
  for (const QTextBlock& b : TextBlocks(Doc(view_))) {
    auto it = b.begin();
    if (it.atEnd()) continue;
    const QTextFragment first = it.fragment();
    const QString word = first.text();
    if (first.charFormat().fontWeight() >= QFont::Bold && word.trimmed().endsWith(u':') &&
        Plain(b.text()).size() > word.trimmed().size())
      out << word.trimmed();
  }
  return out;
}

QColor PageProbe::HeadingColour() const {
  for (QTextBlock b = Doc(view_)->begin(); b.isValid(); b = b.next())
    if (b.blockFormat().headingLevel() == 1 && !b.text().isEmpty())
      return b.begin().fragment().charFormat().foreground().color();
  return {};
}

QSize PageProbe::NaturalSize(int index) const {
  const auto pictures = Pictures(Doc(view_));
  if (index >= pictures.size()) return QSize(0, 0);
  const QSize size = Text(view_)->PictureSize(pictures[index].second.name());
  return size.isValid() ? size : QSize(0, 0);
}

QSize PageProbe::ShownSize(int index) const {
  const auto pictures = Pictures(Doc(view_));
  if (index >= pictures.size()) return QSize(0, 0);
  const QTextImageFormat f = pictures[index].second;
  const QSize natural = NaturalSize(index);
  if (natural.isEmpty()) return QSize(0, 0);  // a blank picture stands for what was refused
  if (f.width() > 0 && f.height() > 0) return QSize(int(f.width()), int(f.height()));
  if (f.width() > 0 && !natural.isEmpty())
    return QSize(int(f.width()), int(natural.height() * f.width() / natural.width()));
  return natural;
}

int PageProbe::ViewerWidth() const { return Text(view_)->Browser()->viewport()->width(); }

int PageProbe::TextColumnWidth() const {
  // The outer table's second cell: from where its text starts to the table's right edge.
  QTextDocument* doc = Doc(view_);
  QList<QTextFrame*> frames;
  Frames(doc->rootFrame(), frames);
  for (QTextFrame* frame : frames) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table || table->columns() != 2 || table->childFrames().isEmpty()) continue;
    QTextCursor c(doc);
    c.setPosition(table->cellAt(0, 1).firstPosition());
    const QRect start = Text(view_)->Browser()->cursorRect(c);
    const QRectF box = doc->documentLayout()->frameBoundingRect(table);
    return int(box.right() - Text(view_)->Browser()->horizontalScrollBar()->value()) - start.left();
  }
  return 0;
}

void PageProbe::ActivateEveryLink() const {
  QTextBrowser* browser = Text(view_)->Browser();
  for (const Link& link : Links(Doc(view_))) {
    QTextCursor c(Doc(view_));
    c.setPosition(link.start);
    c.setPosition(link.end, QTextCursor::KeepAnchor);
    browser->setTextCursor(c);
    QTest::keyClick(browser, Qt::Key_Return);
  }
}

QPoint PageProbe::LinkCentre(const QString& href) const {
  for (const Link& link : Links(Doc(view_))) {
    if (link.href != href) continue;
    QTextCursor c(Doc(view_));
    c.setPosition((link.start + link.end) / 2);
    return Text(view_)->Browser()->cursorRect(c).center();
  }
  return {-1, -1};
}

QWidget* PageProbe::ClickTarget() const { return Text(view_)->Browser()->viewport(); }

QStringList PageProbe::ButtonCaptions() const {
  QStringList out;
  for (QWidget* w : Text(view_)->Controls())
    if (auto* b = qobject_cast<QPushButton*>(w)) out << b->text();
  return out;
}

bool PageProbe::ClickButton(const QString& command) const {
  for (QWidget* w : Text(view_)->Controls()) {
    auto* b = qobject_cast<QPushButton*>(w);
    if (!b || b->property("onclick").toString() != command) continue;
    if (b->isVisible())
      QTest::mouseClick(b, Qt::LeftButton);
    else
      b->click();
    return true;
  }
  return false;
}

bool PageProbe::IsEditForm() const {
  for (QWidget* w : Text(view_)->Controls())
    if (qobject_cast<QPlainTextEdit*>(w)) return true;
  return false;
}

QVariant PageProbe::FieldValue(const QString& name) const {
  QWidget* w = Field(view_, name);
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
  if (auto* text = qobject_cast<QPlainTextEdit*>(w)) return text->toPlainText();
  return {};
}

bool PageProbe::SetField(const QString& name, const QString& value) const {
  QWidget* w = Field(view_, name);
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    line->setText(value);
    return true;
  }
  if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
    text->setPlainText(value);
    return true;
  }
  return false;
}

QString PageProbe::FieldAccessibleName(const QString& name) const {
  QWidget* w = Field(view_, name);
  return w ? w->accessibleName() : QString();
}

bool PageProbe::RenameField(const QString& name, const QString& newName) const {
  QWidget* w = Field(view_, name);
  if (!w) return false;
  w->setProperty("formName", newName);
  return true;
}

}  // namespace hbtest

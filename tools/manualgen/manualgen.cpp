// Sets the Markdown manual as an A4 PDF with page numbers.
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: manualgen MANUAL.md OUTPUT.pdf\n");
    return 2;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "manualgen: cannot read %s\n", argv[1]);
    return 1;
  }
  const QString markdown = QString::fromUtf8(in.readAll());

  const QString outPath = QString::fromLocal8Bit(argv[2]);
  const QString tmpPath = outPath + QStringLiteral(".tmp");
  {
    QPdfWriter pdf(tmpPath);
    pdf.setTitle(QStringLiteral("Hangarbook 1.5 User Manual"));
    pdf.setCreator(QStringLiteral("Hangarbook"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    pdf.setResolution(144);

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&pdf);  // lay out in the printer's points, not the screen's
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(10.5);
    doc.setDefaultFont(font);
    doc.setDefaultStyleSheet(QStringLiteral(
        "h1 { color: #1D52A4; } h2 { color: #1D52A4; } "
        "code, pre { font-family: 'Liberation Mono'; } "
        "table { border-collapse: collapse; } td, th { padding: 3px; }"));
    // Pictures are named relative to the manual and shown at most as wide as the page.
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(in.fileName()).absolutePath() + u'/'));
    doc.setMarkdown(markdown);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.charFormat().isImageFormat()) continue;
        QTextImageFormat image = f.charFormat().toImageFormat();
        const QImage picture = doc.resource(QTextDocument::ImageResource,
                                            doc.baseUrl().resolved(QUrl(image.name())))
                                   .value<QImage>();
        if (picture.isNull()) continue;
        const qreal width = std::min<qreal>(pdf.width(), picture.width() * 1.0);
        image.setWidth(width);
        image.setHeight(width * picture.height() / picture.width());
        QTextCursor c(&doc);
        c.setPosition(f.position());
        c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
        c.setCharFormat(image);
      }
    }

    QPainter painter(&pdf);
    const QRectF page = painter.viewport();
    const qreal footer = pdf.resolution() * 0.35;
    const QSizeF body(page.width(), page.height() - footer);
    doc.setPageSize(body);
    const int pages = doc.pageCount();
    QFont footerFont = font;
    footerFont.setPointSizeF(8);
    for (int p = 0; p < pages; ++p) {
      if (p > 0) pdf.newPage();
      painter.save();
      painter.translate(0, -p * body.height());
      QAbstractTextDocumentLayout::PaintContext ctx;
      ctx.clip = QRectF(0, p * body.height(), body.width(), body.height());
      painter.setClipRect(ctx.clip);
      doc.documentLayout()->draw(&painter, ctx);
      painter.restore();
      painter.setFont(footerFont);
      painter.setPen(Qt::gray);
      painter.drawText(QRectF(0, body.height(), body.width(), footer), Qt::AlignCenter,
                       QStringLiteral("Hangarbook 1.5 — page %1 of %2").arg(p + 1).arg(pages));
    }
  }
  QFile::remove(outPath);
  if (!QFile::rename(tmpPath, outPath)) {
    std::fprintf(stderr, "manualgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

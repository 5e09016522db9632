// Draws the program's pictures into this folder, so that every picture shares one look: record
// kinds and plugins as 32x32 tiles (a colour per family, a white symbol), record and user actions
// as 16x16 symbols. Not part of the build; after a change, run it and list new files in
// framework.qrc:
//     g++ -std=c++20 -fPIC draw_bitmaps.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_bitmaps
//     QT_QPA_PLATFORM=offscreen /tmp/draw_bitmaps framework/bitmaps
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <functional>

namespace {

// Families of record kinds.
const QColor People(0x2f, 0x6f, 0xc4);
// Besides being tile backgrounds, some family colours are reused inside symbols so that a cut-out
// shows the tile beneath: Codes fills the tag's hole, Jobs the wrench jaw and gear hole, Purchases
// the truck wheels.
const QColor Codes(0x4f, 0x6a, 0x7f);
const QColor Stock(0xc8, 0x84, 0x12);
const QColor Jobs(0x2e, 0x8b, 0x57);
const QColor Sales(0x6a, 0x4c, 0xb8);
const QColor Purchases(0xc4, 0x55, 0x2f);
const QColor Plugins(0x37, 0x47, 0x4f);

using Symbol = std::function<void(QPainter&)>;

// Round caps and joins keep short strokes such as arrow heads smooth at these sizes; white by
// default because symbols sit on coloured tiles.
QPen Stroke(qreal width = 2.0, const QColor& color = Qt::white)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The size is in image pixels, so the result does not depend on the screen; the painter keeps this
// font and pen afterwards, so later drawing sets its own.
void Text(QPainter& p, const QRectF& box, const QString& text, int pixelSize, const QColor& color = Qt::white)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
}

// --- symbols on a 32x32 tile (white on the family colour) ---

void Person(QPainter& p, qreal dx = 0, qreal scale = 1)
{
    // dx shifts the whole figure sideways; scale is applied only to the head's radius, and every
    // caller here uses the defaults.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16 + dx, 11.5), 5 * scale, 5 * scale);
    QPainterPath body;
    body.moveTo(7 + dx, 26);
    // Both control points sit at y 18, so the closed curve from (7, 26) to (25, 26) forms rounded
    // shoulders.
    body.cubicTo(7 + dx, 18, 25 + dx, 18, 25 + dx, 26);
    body.closeSubpath();
    p.drawPath(body);
}

// A tall block and a lower annex; the windows are two columns of three, 4.5 px apart from y 11.5.
void Building(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 9, 10, 17));
    p.drawRect(QRectF(18, 14, 7, 12));
    // Semi-transparent black over the white shape draws a darker tint of it rather than a new
    // colour; the same trick shades details in most symbols.
    p.setBrush(QColor(0, 0, 0, 70));
    for (int row = 0; row < 3; ++row) {
        p.drawRect(QRectF(10, 11.5 + row * 4.5, 2.5, 2.5));
        p.drawRect(QRectF(13.5, 11.5 + row * 4.5, 2.5, 2.5));
    }
    p.drawRect(QRectF(20, 17, 3, 3));
}

// A white card with a darkened head, shoulders and three text bars, the last one shorter.
void Badge(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(6, 8, 20, 17), 2.5, 2.5);
    p.setBrush(QColor(0, 0, 0, 80));
    p.drawEllipse(QPointF(12, 14.5), 3, 3);
    p.drawRoundedRect(QRectF(8, 18.5, 8, 4), 2, 2);
    p.drawRect(QRectF(18, 12, 6, 1.8));
    p.drawRect(QRectF(18, 16, 6, 1.8));
    p.drawRect(QRectF(18, 20, 4, 1.8));
}

// A pentagon pointing left to (4, 16), with its hole painted in the Codes tile colour so it reads
// as punched through. Letters get pixel size 7 when there are more than two, else 9: "GL" is drawn
// at 9.
void Tag(QPainter& p, const QString& letters)
{
    QPainterPath tag;
    tag.moveTo(4, 16);
    tag.lineTo(10, 8);
    tag.lineTo(28, 8);
    tag.lineTo(28, 24);
    tag.lineTo(10, 24);
    tag.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(tag);
    p.setBrush(Codes);
    p.drawEllipse(QPointF(9.5, 16), 1.8, 1.8);
    Text(p, QRectF(11, 8, 17, 16), letters, letters.size() > 2 ? 7 : 9, Codes.darker(130));
}

// The top-right corner is cut from (20, 5) to (25, 10) and the cut is filled with a darkened fold.
// Text lines are 4 px apart from y 13 and the last one is shorter: lines = 3 gives bars at y 13,
// 17 and 21, widths 11, 11 and 7; lines = 0 leaves the page blank.
void Page(QPainter& p, qreal lines = 3)
{
    QPainterPath page;
    page.moveTo(8, 5);
    page.lineTo(20, 5);
    page.lineTo(25, 10);
    page.lineTo(25, 27);
    page.lineTo(8, 27);
    page.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(0, 0, 0, 60));
    QPainterPath fold;
    fold.moveTo(20, 5);
    fold.lineTo(20, 10);
    fold.lineTo(25, 10);
    fold.closeSubpath();
    p.drawPath(fold);
    for (int i = 0; i < lines; ++i)
        p.drawRect(QRectF(11, 13 + i * 4, i == lines - 1 ? 7 : 11, 1.6));
}

// A page with two lines and a coloured disc of radius 7 at its lower right; the mark's 14 x 14 box
// spans x 14 to 28 and y 15 to 29, centred on the disc at (21, 22).
void PageWith(QPainter& p, const QString& mark, const QColor& color)
{
    Page(p, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(21, 22), 7, 7);
    Text(p, QRectF(14, 15, 14, 14), mark, 10);
}

// A white disc filling most of the tile with a "$" in the given colour.
void Coin(QPainter& p, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 16), 10.5, 10.5);
    Text(p, QRectF(5, 5, 22, 22), QStringLiteral("$"), 15, color);
}

// A note with a darkened centre circle and an arrow above it at y 6, pointing right when outgoing
// and left otherwise; TPayment uses the outgoing one, TReceipt the incoming one.
void Notes(QPainter& p, bool outgoing)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(4, 10, 24, 14), 2, 2);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawEllipse(QPointF(16, 17), 3.5, 3.5);
    p.setPen(Stroke(2.2));
    p.setBrush(Qt::NoBrush);
    const qreal y = 6;
    if (outgoing) {
        p.drawLine(QPointF(10, y), QPointF(24, y));
        p.drawLine(QPointF(20, y - 3), QPointF(24, y));
        p.drawLine(QPointF(20, y + 3), QPointF(24, y));
    } else {
        p.drawLine(QPointF(8, y), QPointF(22, y));
        p.drawLine(QPointF(12, y - 3), QPointF(8, y));
        p.drawLine(QPointF(12, y + 3), QPointF(8, y));
    }
}

// An isometric box: a top rhombus and two side faces with a 1.4 px gap between them at x 15.3 to
// 16.7, through which the tile shows as an edge. Faces get alpha 255, 215 and 170 for light and
// shade; dy lowers the whole box, which Movement uses to make room for its arrows.
void Box(QPainter& p, qreal dy = 0)
{
    p.setPen(Qt::NoPen);
    QPainterPath top, left, right;
    top.moveTo(16, 6 + dy);
    top.lineTo(26, 11 + dy);
    top.lineTo(16, 16 + dy);
    top.lineTo(6, 11 + dy);
    top.closeSubpath();
    left.moveTo(6, 12 + dy);
    left.lineTo(15.3, 16.8 + dy);
    left.lineTo(15.3, 27 + dy);
    left.lineTo(6, 22 + dy);
    left.closeSubpath();
    right.moveTo(26, 12 + dy);
    right.lineTo(16.7, 16.8 + dy);
    right.lineTo(16.7, 27 + dy);
    right.lineTo(26, 22 + dy);
    right.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(top);
    p.setBrush(QColor(255, 255, 255, 215));
    p.drawPath(left);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawPath(right);
}

// A board with a darkened clip at its top and three bullet-and-line rows, 4.5 px apart.
void Clipboard(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(7, 6, 18, 21), 2, 2);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(QRectF(12, 4, 8, 4), 1.5, 1.5);
    p.setBrush(QColor(0, 0, 0, 60));
    for (int i = 0; i < 3; ++i) {
        p.drawRect(QRectF(10, 12 + i * 4.5, 2, 2));
        p.drawRect(QRectF(14, 12.2 + i * 4.5, 8, 1.6));
    }
}

// The handle is a thick stroke; the head is a white disc whose opening is cut by a wedge and a
// circle in the Jobs colour, so this symbol only looks right on a Jobs tile.
void Wrench(QPainter& p)
{
    p.setPen(Stroke(4));
    p.drawLine(QPointF(9, 24), QPointF(19, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(21, 11), 6, 6);
    p.setBrush(Jobs);
    QPainterPath jaw;
    jaw.moveTo(21, 11);
    jaw.lineTo(29, 4);
    jaw.lineTo(29, 11);
    jaw.closeSubpath();
    p.drawPath(jaw);
    p.drawEllipse(QPointF(23.5, 8.5), 2.5, 2.5);
}

void Gear(QPainter& p, const QColor& hole)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.save();
    // Moving the origin to the centre lets each tooth be drawn at the same spot above it; eight 45
    // degree turns make 360, and restore drops the transform before the body is drawn.
    p.translate(16, 16);
    for (int i = 0; i < 8; ++i) {
        p.rotate(45);
        p.drawRoundedRect(QRectF(-2.5, -12, 5, 6), 1, 1);
    }
    p.restore();
    p.drawEllipse(QPointF(16, 16), 8.5, 8.5);
    p.setBrush(hole);
    p.drawEllipse(QPointF(16, 16), 3.5, 3.5);
}

void Clock(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A white face with two hands from the centre, drawn in a darker Jobs colour.
    p.drawEllipse(QPointF(16, 16), 11, 11);
    p.setPen(Stroke(2.2, Jobs.darker(120)));
    p.drawLine(QPointF(16, 16), QPointF(16, 9));
    p.drawLine(QPointF(16, 16), QPointF(21, 19));
}

void Calendar(QPainter& p, const QString& mark)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A page with a darkened top band, two white rings above it and the mark below the band.
    p.drawRoundedRect(QRectF(6, 7, 20, 19), 2, 2);
    p.setBrush(QColor(0, 0, 0, 80));
    p.drawRect(QRectF(6, 7, 20, 5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10, 4, 2.5, 6), 1, 1);
    p.drawRoundedRect(QRectF(19.5, 4, 2.5, 6), 1, 1);
    Text(p, QRectF(6, 12, 20, 14), mark, 10, Jobs.darker(120));
}

void Cart(QPainter& p)
{
    // The basket is an open outline, stroked with no brush, starting at the handle at (4, 8); the
    // wheels are filled discs.
    p.setPen(Stroke(2.2));
    p.setBrush(Qt::NoBrush);
    QPainterPath basket;
    basket.moveTo(4, 8);
    basket.lineTo(8, 8);
    basket.lineTo(11, 20);
    basket.lineTo(24, 20);
    basket.lineTo(27, 11);
    basket.lineTo(9.5, 11);
    p.drawPath(basket);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 25), 2.3, 2.3);
    p.drawEllipse(QPointF(23, 25), 2.3, 2.3);
}

void Truck(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 9, 16, 12));
    QPainterPath cab;
    cab.moveTo(20, 12);
    cab.lineTo(25, 12);
    cab.lineTo(29, 17);
    cab.lineTo(29, 21);
    cab.lineTo(20, 21);
    cab.closeSubpath();
    p.drawPath(cab);
    // Each wheel is a disc in the Purchases colour with a white hub, so it is cut out of the white
    // body where they overlap.
    p.setBrush(Purchases);
    p.drawEllipse(QPointF(9, 23), 3.6, 3.6);
    p.drawEllipse(QPointF(24, 23), 3.6, 3.6);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(9, 23), 2.2, 2.2);
    p.drawEllipse(QPointF(24, 23), 2.2, 2.2);
}

void Chart(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Three bars falling in height from left to right above a baseline at y 26.5.
    p.drawRect(QRectF(7, 9, 4, 16));
    p.drawRect(QRectF(14, 14, 4, 11));
    p.drawRect(QRectF(21, 18, 4, 7));
    p.setPen(Stroke(1.6));
    p.drawLine(QPointF(5, 26.5), QPointF(27, 26.5));
}

void Braces(QPainter& p)
{
    // A page with no lines carrying "{ }" in a darkened Stock colour.
    Page(p, 0);
    Text(p, QRectF(8, 9, 17, 16), QStringLiteral("{ }"), 9, Stock.darker(130));
}

void Movement(QPainter& p)
{
    // The box is lowered by 3 and two arrows above it at y 5 point towards each other from the
    // tile's edges.
    Box(p, 3);
    p.setPen(Stroke(2));
    p.drawLine(QPointF(4, 5), QPointF(12, 5));
    p.drawLine(QPointF(9, 2.5), QPointF(12, 5));
    p.drawLine(QPointF(9, 7.5), QPointF(12, 5));
    p.drawLine(QPointF(28, 5), QPointF(20, 5));
    p.drawLine(QPointF(23, 2.5), QPointF(20, 5));
    p.drawLine(QPointF(23, 7.5), QPointF(20, 5));
}

void Plug(QPainter& p)
{
    // A body with two prongs above it and a cable below.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(9, 11, 14, 10), 3, 3);
    p.drawRect(QRectF(11.5, 5, 2.5, 7));
    p.drawRect(QRectF(18, 5, 2.5, 7));
    p.drawRect(QRectF(14.5, 20, 3, 8));
}

QImage Tile(const QColor& color, const Symbol& symbol)
{
    // A premultiplied ARGB image cleared to transparent keeps the rounded corners see-through.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A vertical gradient from a lighter to a darker shade of the colour; the 0.5 offset puts the
    // 1 px outline on pixel centres so it stays sharp.
    QLinearGradient fill(0, 0, 0, 32);
    fill.setColorAt(0, color.lighter(125));
    fill.setColorAt(1, color.darker(115));
    p.setPen(QPen(color.darker(140), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
    // The symbol draws with the same painter, so it inherits the antialiasing hints set above.
    symbol(p);
    return image;
}

// --- 16x16 action symbols ---

QImage Small(const std::function<void(QPainter&)>& draw)
{
    // Like Tile but with no background: the drawing function paints the whole 16 x 16 image.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

// The 16 px round version of the tile background, with the same lighter-to-darker gradient and
// darker outline.
void Disc(QPainter& p, const QColor& color)
{
    QLinearGradient fill(0, 0, 0, 16);
    fill.setColorAt(0, color.lighter(125));
    fill.setColorAt(1, color.darker(110));
    p.setPen(QPen(color.darker(140), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
}

void Arrow(QPainter& p, bool right)
{
    p.setPen(Stroke(2));
    // The left arrow mirrors the right one about x = 8: the shaft runs 4 to 12 or 12 to 4, and the
    // head lines start at 8.5 or 7.5.
    const qreal from = right ? 4 : 12, to = right ? 12 : 4, back = right ? 8.5 : 7.5;
    p.drawLine(QPointF(from, 8), QPointF(to, 8));
    p.drawLine(QPointF(back, 4.5), QPointF(to, 8));
    p.drawLine(QPointF(back, 11.5), QPointF(to, 8));
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing text with QPainter needs a GUI application object for fonts, even with the offscreen
    // platform.
    QGuiApplication app(argc, argv);
    // The output folder is the first argument, decoded with the local 8-bit encoding, or the
    // current folder.
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QTextStream out(stdout);
    // Writes name.png into the folder and prints a matching resource line, alias name.png for
    // bitmaps/name.png, ready to paste into framework.qrc.
    auto save = [&](const QString& name, const QImage& image) {
        image.save(dir.filePath(name + QStringLiteral(".png")));
        out << "    <file alias=\"" << name << ".png\">bitmaps/" << name << ".png</file>\n";
    };
    auto tile = [&](const QString& name, const QColor& color, const Symbol& symbol) {
        save(name, Tile(color, symbol));
    };
    // Every code kind shares the Codes colour and the tag and differs only in its letters.
    auto code = [&](const QString& name, const QString& letters) {
        tile(name, Codes, [letters](QPainter& p) { Tag(p, letters); });
    };

    tile(QStringLiteral("TAccount"), Plugins, Plug);
    // The plugin tiles with a single letter use the whole 32 x 32 box for it.
    tile(QStringLiteral("TAcctVardun"), Jobs.darker(110),
         [](QPainter& p) { Text(p, QRectF(0, 0, 32, 32), QStringLiteral("V"), 20); });
    tile(QStringLiteral("TAcctMYOB"), Sales,
         [](QPainter& p) { Text(p, QRectF(0, 0, 32, 32), QStringLiteral("M"), 19); });

    // Person is wrapped in a lambda because a function with default arguments cannot bind to the
    // one-argument Symbol type; Building takes only the painter and is passed directly.
    tile(QStringLiteral("TCustomer"), People, [](QPainter& p) { Person(p); });
    tile(QStringLiteral("TSupplier"), People, Building);
    tile(QStringLiteral("TEmployee"), People, Badge);

    // Each name is the record class's name and becomes both the file name and the resource alias.
    code(QStringLiteral("TGLCode"), QStringLiteral("GL"));
    code(QStringLiteral("TCategoryCode"), QStringLiteral("CA"));
    code(QStringLiteral("TJobCode"), QStringLiteral("JB"));
    code(QStringLiteral("TPriorityCode"), QStringLiteral("PR"));
    code(QStringLiteral("TServiceCode"), QStringLiteral("SV"));
    code(QStringLiteral("TStatusCode"), QStringLiteral("ST"));
    code(QStringLiteral("TDepartmentCode"), QStringLiteral("DP"));
    code(QStringLiteral("TLocationCode"), QStringLiteral("LO"));
    code(QStringLiteral("TAreaCode"), QStringLiteral("AR"));
    code(QStringLiteral("TFaultCode"), QStringLiteral("FT"));
    code(QStringLiteral("TRepairCode"), QStringLiteral("RP"));
    code(QStringLiteral("TCustomerCode"), QStringLiteral("CU"));
    code(QStringLiteral("TSupplierCode"), QStringLiteral("SU"));
    code(QStringLiteral("TEmployeeCode"), QStringLiteral("EM"));
    code(QStringLiteral("TTaxCode"), QStringLiteral("TX"));
    code(QStringLiteral("TTermsCode"), QStringLiteral("TM"));
    code(QStringLiteral("TPaymentCode"), QStringLiteral("PM"));
    code(QStringLiteral("TLabourCode"), QStringLiteral("LB"));
    code(QStringLiteral("TProductCode"), QStringLiteral("PC"));
    code(QStringLiteral("TScheduleCode"), QStringLiteral("SC"));

    // TProduct and TJobCardMaterial use the same box symbol; only TProductMovement lowers it.
    tile(QStringLiteral("TProduct"), Stock, [](QPainter& p) { Box(p); });
    tile(QStringLiteral("TProductMovement"), Stock, Movement);
    // The script record class is named "TScript" in the sync table and here.
    tile(QStringLiteral("TScript"), Stock, Braces);

    // The disc behind the mark is a darker shade of the tile colour, so it stands out from the
    // tile.
    tile(QStringLiteral("TQuotation"), Jobs, [](QPainter& p) { PageWith(p, QStringLiteral("?"), Jobs.darker(130)); });
    tile(QStringLiteral("TJobCard"), Jobs, Clipboard);
    // The hole is painted in the tile's own colour so it looks cut through the gear.
    tile(QStringLiteral("TJobCardEquipment"), Jobs, [](QPainter& p) { Gear(p, Jobs); });
    tile(QStringLiteral("TJobCardLabour"), Jobs, Wrench);
    tile(QStringLiteral("TJobCardMaterial"), Jobs, [](QPainter& p) { Box(p); });
    tile(QStringLiteral("TMaintenance"), Jobs, [](QPainter& p) { Calendar(p, QStringLiteral("M")); });
    tile(QStringLiteral("TAssignment"), Jobs, [](QPainter& p) { Calendar(p, QStringLiteral("A")); });
    tile(QStringLiteral("TTimesheet"), Jobs, Clock);

    // TInvoice and TBill use the same "$" page, told apart only by their family colours.
    tile(QStringLiteral("TInvoice"), Sales, [](QPainter& p) { PageWith(p, QStringLiteral("$"), Sales.darker(130)); });
    tile(QStringLiteral("TReceipt"), Sales, [](QPainter& p) { Notes(p, false); });

    tile(QStringLiteral("TPurchase"), Purchases, Cart);
    tile(QStringLiteral("TShippingNote"), Purchases, Truck);
    tile(QStringLiteral("TBill"), Purchases,
         [](QPainter& p) { PageWith(p, QStringLiteral("$"), Purchases.darker(130)); });
    tile(QStringLiteral("TPayment"), Purchases, [](QPainter& p) { Notes(p, true); });
    tile(QStringLiteral("TCOGS"), Purchases, Chart);

    // Record actions.
    save(QStringLiteral("caNew"), Small([](QPainter& p) {
             // A plus: two crossing strokes through the centre at (8, 8).
             Disc(p, QColor(0x3a, 0xa5, 0x4b));
             p.setPen(Stroke(2.2));
             p.drawLine(QPointF(8, 4.5), QPointF(8, 11.5));
             p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
         }));
    save(QStringLiteral("caUpdate"), Small([](QPainter& p) {
             // A thick diagonal stroke with a short thin stroke below its lower end.
             Disc(p, QColor(0xe0, 0x9a, 0x14));
             p.setPen(Stroke(2.4));
             p.drawLine(QPointF(5, 11), QPointF(11, 5));
             p.setPen(Stroke(1.2));
             p.drawLine(QPointF(4, 12.5), QPointF(6.5, 12.5));
         }));
    save(QStringLiteral("caDelete"), Small([](QPainter& p) {
             // A cross: two diagonals through the centre.
             Disc(p, QColor(0xd2, 0x3c, 0x32));
             p.setPen(Stroke(2.2));
             p.drawLine(QPointF(5.2, 5.2), QPointF(10.8, 10.8));
             p.drawLine(QPointF(10.8, 5.2), QPointF(5.2, 10.8));
         }));
    // User actions.
    save(QStringLiteral("uaSourceUpdatesTarget"), Small([](QPainter& p) {
             // Both sync directions use the same arrow, mirrored, on different disc colours.
             Disc(p, QColor(0x2f, 0x8f, 0x4f));
             Arrow(p, true);
         }));
    save(QStringLiteral("uaTargetUpdatesSource"), Small([](QPainter& p) {
             Disc(p, QColor(0x2f, 0x6f, 0xc4));
             Arrow(p, false);
         }));
    save(QStringLiteral("uaDoNotProcess"), Small([](QPainter& p) {
             // A single horizontal bar across the centre.
             Disc(p, QColor(0xd2, 0x3c, 0x32));
             p.setPen(Stroke(2.2));
             p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
         }));
    save(QStringLiteral("uaMarkAsUpdated"), Small([](QPainter& p) {
             // A tick: two strokes meeting at (7, 11).
             Disc(p, QColor(0x5f, 0x6b, 0x77));
             p.setPen(Stroke(2.2));
             p.drawLine(QPointF(4.5, 8.5), QPointF(7, 11));
             p.drawLine(QPointF(7, 11), QPointF(11.5, 5));
         }));
    return 0;
}

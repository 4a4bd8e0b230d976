// Builds the demo catalogue and its product pictures. Deterministic: the same build makes the
// same catalogue every time, so a fresh install always starts from the same shop.
#include "data/connection.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

using namespace tavro;

namespace {

// Each category's number is what products refer to, and main indexes this table with number - 1,
// so the rows must stay in number order starting at 1. The colour drives the pictures, and the
// supplier is written into each product's Supplier column; it matches a name inserted into
// Supplier in main.
struct Category { int number; const char *name; QColor colour; const char *supplier; };
const Category kCategories[] = {
    {1, "Lighting", QColor(230, 170, 40), "Acme Lighting Co."},
    {2, "Linens", QColor(120, 150, 210), "O'Brien Linens"},
    {3, "Kitchen", QColor(200, 90, 70), "O'Brien Linens"},
    {4, "Garden", QColor(80, 160, 90), "Greenleaf Garden Supply"},
    {5, "Stationery", QColor(130, 110, 170), "Paper & Quill"},
    {6, "Candles", QColor(220, 120, 150), "Acme Lighting Co."},
};

struct Product { const char *stock; const char *name; int category; double cost; };
// A product's 1-based position n in this table decides its page, packing, picture, notes, flags
// and stock figures, both here and in writeSupplierLists. Reordering or inserting rows therefore
// changes the catalogue and the lists together. The cost is the base from which every other price
// is derived.
const Product kProducts[] = {
    {"LT100", "Brass Desk Lamp", 1, 18.40}, {"LT101", "Linen Lamp Shade", 1, 6.10}, {"LT102", "Floor Lamp, Black", 1, 39.00},
    {"LT103", "Reading Clip Light", 1, 7.25}, {"LT104", "String Lights 20ft", 1, 9.80}, {"LT105", "Night Light, Owl", 1, 3.15},
    {"LT106", "Glass Pendant Shade", 1, 21.60}, {"LT107", "Bulb 60W Soft White 4pk", 1, 2.95}, {"LT108", "Lantern, Battery", 1, 12.00},
    {"LT109", "Tiffany Style Lamp", 1, 54.00},
    {"LN200", "Bath Towel, Cotton", 2, 5.50}, {"LN201", "Hand Towel Set", 2, 6.75}, {"LN202", "Queen Sheet Set", 2, 24.00},
    {"LN203", "Table Cloth 60x84", 2, 11.20}, {"LN204", "Cloth Napkins 4pk", 2, 4.40}, {"LN205", "Wool Throw Blanket", 2, 19.90},
    {"LN206", "Pillow Case Pair", 2, 5.10}, {"LN207", "Kitchen Towel 3pk", 2, 3.60}, {"LN208", "Bath Mat, Sage", 2, 7.70},
    {"LN209", "Quilted Place Mats", 2, 8.25},
    {"KT300", "Cast Iron Skillet 10in", 3, 14.50}, {"KT301", "Wooden Spoon Set", 3, 3.90}, {"KT302", "Mixing Bowls 3pc", 3, 10.80},
    {"KT303", "Tea Kettle, Enamel", 3, 16.20}, {"KT304", "Measuring Cups", 3, 2.75}, {"KT305", "Chef's Knife 8in", 3, 19.00},
    {"KT306", "Cutting Board, Maple", 3, 12.40}, {"KT307", "Salt & Pepper Mills", 3, 9.60}, {"KT308", "Butter Dish", 3, 4.80},
    {"KT309", "Spice Rack 12 Jar", 3, 13.30},
    {"GD400", "Hand Trowel", 4, 3.20}, {"GD401", "Pruning Shears", 4, 8.90}, {"GD402", "Watering Can 2gal", 4, 7.40},
    {"GD403", "Garden Gloves", 4, 2.60}, {"GD404", "Clay Pot 8in", 4, 2.10}, {"GD405", "Seed Starter Kit", 4, 6.30},
    {"GD406", "Bird Feeder", 4, 9.15}, {"GD407", "Hose Nozzle", 4, 3.85}, {"GD408", "Wind Chime", 4, 11.70},
    {"GD409", "Kneeling Pad", 4, 4.05},
    {"ST500", "Leather Journal", 5, 8.60}, {"ST501", "Fountain Pen", 5, 12.90}, {"ST502", "Note Cards 12pk", 5, 3.40},
    {"ST503", "Desk Organizer", 5, 9.95}, {"ST504", "Wall Calendar", 5, 4.20}, {"ST505", "Pencil Set 24", 5, 5.30},
    {"ST506", "Wax Seal Kit", 5, 10.40}, {"ST507", "Letter Opener", 5, 2.90}, {"ST508", "Photo Album", 5, 11.10},
    {"ST509", "Bookends, Iron", 5, 13.80},
    {"CN600", "Pillar Candle, Ivory", 6, 2.80}, {"CN601", "Taper Candles 6pk", 6, 3.70}, {"CN602", "Soy Jar Candle", 6, 5.90},
    {"CN603", "Tea Lights 50pk", 6, 4.10}, {"CN604", "Beeswax Candle", 6, 6.60}, {"CN605", "Candle Holder, Brass", 6, 7.90},
    {"CN606", "Floating Candles", 6, 3.30}, {"CN607", "Scented Votives", 6, 4.70}, {"XCN608", "Hurricane Lamp", 6, 15.20},
    {"CN609", "Candle Snuffer", 6, 3.05},
};

// Draws a 240×240 picture: a background of lighter tints of the category colour, one outline shape
// per category number, the product name near the bottom and the stock number top left. It is saved
// as a JPEG at quality 85.
void drawPicture(const Product &p, const Category &c, const QString &path)
{
    QImage image(240, 240, QImage::Format_RGB32);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    // Vertical gradient: the top, lighter(170), is paler than the bottom, lighter(120).
    QLinearGradient bg(0, 0, 0, 240);
    bg.setColorAt(0, c.colour.lighter(170));
    bg.setColorAt(1, c.colour.lighter(120));
    g.fillRect(image.rect(), bg);
    // The darker pen outlines each shape and the brush fills it with the plain category colour.
    g.setPen(QPen(c.colour.darker(160), 3));
    g.setBrush(c.colour);
    // A simple shape for each kind of goods.
    switch (c.number) {
    // Lamp: a trapezoid shade, a stem below it and a flat base.
    case 1: {
        QPainterPath shade;
        shade.moveTo(85, 50); shade.lineTo(155, 50); shade.lineTo(180, 110); shade.lineTo(60, 110); shade.closeSubpath();
        g.drawPath(shade);
        g.drawRect(115, 110, 10, 50);
        g.drawRoundedRect(85, 158, 70, 12, 4, 4);
        break;
    }
    // Three stacked cloths, each shifted 12 px right and 28 px down from the one before.
    case 2:
        for (int i = 0; i < 3; ++i)
            g.drawRoundedRect(50 + i * 12, 60 + i * 28, 140, 30, 6, 6);
        break;
    // A pot body with a handle sticking out to the right.
    case 3:
        g.drawEllipse(55, 70, 110, 90);
        g.drawRoundedRect(160, 105, 45, 16, 6, 6);
        break;
    // A tree crown over a trunk.
    case 4:
        g.drawEllipse(70, 45, 100, 70);
        g.drawRect(112, 112, 16, 60);
        break;
    // A page ruled at y = 70, 88, 106, 124 and 142; 160 is excluded by the loop test.
    case 5:
        g.drawRect(65, 45, 110, 130);
        for (int y = 70; y < 160; y += 18)
            g.drawLine(80, y, 160, y);
        break;
    // Category 6 and any number without its own case get a candle with a warm yellow flame.
    default:
        g.drawRoundedRect(95, 80, 50, 95, 8, 8);
        g.setBrush(QColor(255, 200, 60));
        g.drawEllipse(109, 45, 22, 34);
        break;
    }
    g.setPen(Qt::black);
    QFont name(QStringLiteral("DejaVu Sans"), 11, QFont::Bold);
    g.setFont(name);
    // The name gets a 40 px high box starting below the shapes, so a long name wraps onto a second
    // line instead of running off the side.
    g.drawText(QRect(8, 178, 224, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromUtf8(p.name));
    QFont small(QStringLiteral("DejaVu Sans Mono"), 9);
    g.setFont(small);
    g.drawText(QRect(8, 8, 224, 16), Qt::AlignLeft, QString::fromLatin1(p.stock));
    // Painting is ended before the image is written out.
    g.end();
    image.save(path, "JPG", 85);
}

// Binds the values positionally, in the order of the ? marks. On failure it prints the driver's
// error and exits the process with 1 straight away: main's catch never sees it, and the
// transaction opened in main is left uncommitted.
void exec(QSqlQuery &q, const QString &sql, const QVariantList &binds)
{
    q.prepare(sql);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec()) {
        std::fprintf(stderr, "makedemo: %s\n", qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

// A supplier's lists as they arrive for the wizard: next season's white price list (new costs
// and three new items), the retail list, the stock list and the full descriptions. The fixed
// list formats quote nothing, so names lose their commas as suppliers write them.
void writeSupplierLists(const QString &folder)
{
    QFile white(folder + QStringLiteral("/Supplier/wp-cd.txt")), retail(folder + QStringLiteral("/Supplier/sp-cd.txt"));
    QFile stock(folder + QStringLiteral("/Supplier/stock.txt")), desc(folder + QStringLiteral("/Supplier/fulldesc.tab"));
    // Truncate makes a rerun replace the lists rather than append to them. main creates the
    // Supplier folder before calling this.
    for (QFile *f : {&white, &retail, &stock, &desc})
        f->open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Fields are joined by the list's divider, lines end in CRLF, and text is written as UTF-8.
    auto line = [](QFile &f, const QStringList &fields, const QString &divider) {
        f.write((fields.join(divider) + QStringLiteral("\r\n")).toUtf8());
    };
    // n counts from 1 exactly as main's product loop does, so page and packing here agree with the
    // catalogue row of the same product.
    int n = 0;
    for (const Product &p : kProducts) {
        ++n;
        const QString stockNo = QString::fromLatin1(p.stock);
        // The comma is the divider and nothing is quoted, so "Floor Lamp, Black" is written as
        // "Floor Lamp - Black".
        const QString name = QString::fromUtf8(p.name).replace(QStringLiteral(", "), QStringLiteral(" - "));
        // Integer division: n = 1 and 2 give page 10, and n = 3 to 5 give page 11.
        const QString page = QString::number(10 + n / 3);
        const QString packing = n % 3 == 0 ? QStringLiteral("Boxed") : QStringLiteral("Each");
        // Every fourth product gets a 5% higher cost, rounded to cents. For n = 4 (cost 7.25):
        // 7.6125 becomes 7.61.
        const double cost = n % 4 == 0 ? std::round(p.cost * 1.05 * 100) / 100 : p.cost;
        // Sell is the cost × 2.2 to cents, less one cent, as in main's Retail but from the new
        // cost: 7.61 gives 16.74 - 0.01 = 16.73.
        const double sell = std::round(cost * 2.2 * 100) / 100 - 0.01;
        line(white, {stockNo, page, name, packing, QString::number(cost, 'f', 2)}, QStringLiteral(","));
        line(retail, {stockNo, page, name, packing, QString::number(sell, 'f', 2)}, QStringLiteral(","));
        // Thirteen ]-divided fields. The two higher costs are not rounded first, and the
        // formatting rounds them to two decimals. Every sixth product is back ordered, and the
        // eleventh field is Y only for product 17, which the catalogue marks in its Disco column.
        line(stock, {stockNo, name, QString::number(cost, 'f', 2), QString::number(cost * 1.1, 'f', 2), QString::number(cost * 1.2, 'f', 2),
                     QString::number(sell, 'f', 2), packing, n % 6 == 0 ? QStringLiteral("Back ordered") : QStringLiteral("In stock"),
                     QStringLiteral("-"), QString(), n == 17 ? QStringLiteral("Y") : QStringLiteral("N"), QString(), QStringLiteral("Y")},
             QStringLiteral("]"));
        // Two tab-divided fields, so the description sentence needs no change to its punctuation.
        line(desc, {stockNo, QStringLiteral("%1: a shop favourite, sturdy and well made.").arg(name)}, QStringLiteral("\t"));
    }
    // Three items the catalogue does not have, all on page 40. They appear only in the white and
    // retail lists.
    const char *added[][4] = {{"LT110", "Edison Bulb 2pk", "Each", "4.20"}, {"GD410", "Rain Gauge", "Each", "3.75"},
                              {"ST510", "Sketch Book A5", "Each", "6.40"}};
    for (const auto &a : added) {
        line(white, {QString::fromLatin1(a[0]), QStringLiteral("40"), QString::fromLatin1(a[1]), QString::fromLatin1(a[2]), QString::fromLatin1(a[3])},
             QStringLiteral(","));
        // These retail prices are the plain cost × 2.2 with no cent taken off: 4.20 gives 9.24.
        line(retail, {QString::fromLatin1(a[0]), QStringLiteral("40"), QString::fromLatin1(a[1]), QString::fromLatin1(a[2]),
                      QString::number(QString::fromLatin1(a[3]).toDouble() * 2.2, 'f', 2)},
             QStringLiteral(","));
    }
}

} // namespace

// Takes one argument, the program folder. It clears the old catalogue, writes the supplier lists
// and then builds the catalogue and pictures in one transaction. Exit codes: 2 for usage, 1 for
// failure, 0 for success.
int main(int argc, char *argv[])
{
    // drawPicture draws text with fonts, which needs a QGuiApplication.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedemo <program folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString db = folder + QStringLiteral("/tavrodemo.db");
    QDir().mkpath(folder + QStringLiteral("/pictures"));
    QDir().mkpath(folder + QStringLiteral("/Supplier"));
    // The catalogue's -wal and -shm companions are removed too, so nothing of an earlier build
    // sits beside the new file.
    for (const QString &old : {db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm")})
        QFile::remove(old);
    // The lists do not depend on the catalogue and are written even if the build below fails.
    writeSupplierLists(folder);

    // Failures thrown as std::exception end here with exit code 1. Failed statements in exec leave
    // by exiting directly instead.
    try {
        Connection::createCatalogue(db);
        Connection c;
        c.open(db);
        QSqlDatabase &d = c.database();
        // Every insert commits together at the end, and none of them is kept if the process exits
        // before the commit.
        d.transaction();
        QSqlQuery q(d);

        // Column names containing spaces are double-quoted. Setup gets a single row.
        exec(q, QStringLiteral("INSERT INTO Setup (\"Company Name\", \"Company Address\", \"Company Address 2\", \"Company City\", "
                               "\"Company State\", \"Company Zip\", Email, Fax, \"Owner Name\", Phone, \"Web Page\") VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
             {QStringLiteral("Tavro Corner Shop"), QStringLiteral("12 Market Street"), QStringLiteral("Suite 2"),
              QStringLiteral("Springfield"), QStringLiteral("IL"), QStringLiteral("62701"), QStringLiteral("shop@example.com"),
              QStringLiteral("217-555-0199"), QStringLiteral("Dana Tavro"), QStringLiteral("217-555-0100"),
              QStringLiteral("http://www.example.com/")});

        // Besides its address, each supplier has discounts, other charges, four shipping rates and
        // a tax rate written as a fraction (0.06).
        struct Supplier { const char *name, *add1, *city, *state, *zip, *contact, *phone, *url; double discounts, fees, s1, s2, s3, s4, tax; };
        const Supplier suppliers[] = {
            {"Acme Lighting Co.", "400 Industrial Way", "Dayton", "OH", "45402", "Pat Miller", "937-555-0140", "http://www.example.com/acme", 10, 2.50, 4.95, 7.50, 12.00, 18.00, 0.06},
            {"O'Brien Linens", "77 Mill Road", "Lowell", "MA", "01852", "Siobhan O'Brien", "978-555-0111", "http://www.example.com/obrien", 5, 0, 5.50, 8.25, 10.00, 15.00, 0.0625},
            {"Greenleaf Garden Supply", "9 Orchard Lane", "Salem", "OR", "97301", "Lee Park", "503-555-0177", "http://www.example.com/greenleaf", 8, 1.75, 6.00, 9.00, 11.50, 16.00, 0.0},
            {"Paper & Quill", "215 Press Avenue", "Madison", "WI", "53703", "Morgan Reed", "608-555-0123", "http://www.example.com/paperquill", 12, 3.00, 3.95, 6.50, 9.00, 14.00, 0.05},
        };
        // Every supplier also gets the same email address, user name and two-line note, split by
        // CRLF.
        for (const Supplier &s : suppliers)
            exec(q, QStringLiteral("INSERT INTO Supplier (Name, Add1, City, State, Zip, Contact, Phone1, URL, Discounts, OtherChgs, "
                                   "Ship1, Ship2, Ship3, Ship4, TaxRate, Email, UserName, Notes) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {QString::fromUtf8(s.name), QString::fromUtf8(s.add1), QString::fromUtf8(s.city), QString::fromUtf8(s.state),
                  QString::fromUtf8(s.zip), QString::fromUtf8(s.contact), QString::fromUtf8(s.phone), QString::fromUtf8(s.url),
                  s.discounts, s.fees, s.s1, s.s2, s.s3, s.s4, s.tax, QStringLiteral("orders@example.com"), QStringLiteral("tavroshop"),
                  QStringLiteral("Orders over $200 ship free.\r\nCall before the 20th for next-month delivery.")});

        // CatNum is the number each product's Catagory column holds.
        for (const Category &cat : kCategories)
            exec(q, QStringLiteral("INSERT INTO Catagory (CatName, CatNum) VALUES (?,?)"), {QString::fromLatin1(cat.name), cat.number});

        int n = 0;
        for (const Product &p : kProducts) {
            ++n;
            // Category 1 is kCategories[0], which relies on the table's order.
            const Category &cat = kCategories[p.category - 1];
            // Retail is the cost × 2.2 to cents, less a cent: 18.40 gives 40.48 - 0.01 = 40.47.
            const double retail = std::round(p.cost * 2.2 * 100) / 100 - 0.01;
            // Of the 60 products, n = 13, 26, 39 and 52 get no picture file.
            const bool withPicture = n % 13 != 0; // a few products have no picture yet
            if (withPicture) {
                // "XCN608" finds its picture under the stock number without the X.
                QString file = QString::fromLatin1(p.stock);
                if (file.startsWith(QLatin1Char('X')))
                    file = file.mid(1);
                drawPicture(p, cat, folder + QStringLiteral("/pictures/") + file + QStringLiteral(".jpg"));
            }
            // Every fourth product gets the first note and every seventh the second. n = 28 gets
            // both, joined by CRLF, and products with neither store NULL rather than an empty
            // string.
            QString notes;
            if (n % 4 == 0)
                notes = QStringLiteral("Customer favourite.");
            if (n % 7 == 0)
                notes += (notes.isEmpty() ? QString() : QStringLiteral("\r\n")) + QStringLiteral("Ask about bulk pricing.");
            // Thirty columns and thirty ? marks, matched by position. The cost tiers are cost ×
            // 1.1, 1.2, 1.35 and 1.5 to cents. Every fifth price is retail × 0.9, unrounded: n = 5
            // gives 6.92 × 0.9 = 6.228. Product 17 is the only one marked 1 in Disco and 0 in
            // Orderable. Categories 3 and 5 are not taxable.
            exec(q, QStringLiteral("INSERT INTO Products (Supplier, StockNo, ProdName, ProdDesc, PageNo, Packaging, Cost1, Cost2, Cost3, "
                                   "Cost4, Cost5, Retail, Price, Weight, MinOrdW, MinOrdR, Picture, Catagory, OnSpecial, OutStock, Disco, "
                                   "Orderable, Inventory, OnOrder, ReOrder, NoSold, Ship1, Ship2, Notes, Taxable) "
                                   "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {QString::fromUtf8(cat.supplier), QString::fromLatin1(p.stock), QString::fromUtf8(p.name),
                  QStringLiteral("%1 from our %2 range.").arg(QString::fromUtf8(p.name), QString::fromLatin1(cat.name).toLower()),
                  QString::number(10 + n / 3), n % 3 == 0 ? QStringLiteral("Boxed") : QStringLiteral("Each"),
                  p.cost, std::round(p.cost * 1.1 * 100) / 100, std::round(p.cost * 1.2 * 100) / 100,
                  std::round(p.cost * 1.35 * 100) / 100, std::round(p.cost * 1.5 * 100) / 100, retail,
                  n % 5 == 0 ? retail * 0.9 : retail, QStringLiteral("%1 lb").arg(1 + n % 6), 6, 1, QString(), cat.number,
                  n % 9 == 0 ? 1 : 0, n % 11 == 0 ? QStringLiteral("Back ordered") : QStringLiteral("In stock"),
                  n == 17 ? 1 : 0, n == 17 ? 0 : 1, (n * 7) % 25, n % 10 == 0 ? 12 : 0, 5, (n * 3) % 40,
                  1.5, 0.75, notes.isEmpty() ? QVariant() : QVariant(notes), cat.number == 3 || cat.number == 5 ? 0 : 1});
        }

        // All order lines share one order date. Received lines get the later date, and the others
        // store NULL for it and for Received.
        const QDate ordered(2026, 10, 5), received(2026, 10, 19);
        struct Line { const char *order, *stock, *name; int qty; double each; bool got; };
        const Line lines[] = {
            {"1001", "LT100", "Brass Desk Lamp", 4, 18.40, true}, {"1001", "LT104", "String Lights 20ft", 10, 9.80, true},
            {"1001", "CN602", "Soy Jar Candle", 12, 5.90, true},
            {"1002", "LN202", "Queen Sheet Set", 3, 24.00, false}, {"1002", "KT305", "Chef's Knife 8in", 2, 19.00, false},
        };
        // Each line costs qty × each, with a 10% discount, 4.95 shipping and 2.50 fees. Order
        // 1001's three lines make the invoice's 14.85 and 7.50, and its tax is 6% of 242.40 -
        // 24.24 = 218.16, which is 13.09, giving 218.16 + 14.85 + 7.50 + 13.09 = 253.60.
        for (const Line &l : lines) {
            const double cost = l.qty * l.each;
            exec(q, QStringLiteral("INSERT INTO Orders (\"Order ID\", \"Back Ordered\", Cost, \"Date Ordered\", \"Date Received\", Description, "
                                   "NumberOrdered, Packing, ProductOrderID, TotalItems, WtPrice, Discount, Shipping, Fees, Received) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {QString::fromLatin1(l.order), 0, cost, ordered.toString(Qt::ISODate),
                  l.got ? QVariant(received.toString(Qt::ISODate)) : QVariant(), QString::fromUtf8(l.name), l.qty, QStringLiteral("Each"),
                  QString::fromLatin1(l.stock), l.qty, l.each, std::round(cost * 0.10 * 100) / 100, 4.95, 2.50,
                  l.got ? QVariant(l.qty) : QVariant()});
            // Only received lines enter Inventory. Their retail uses the catalogue's formula, so
            // 18.40 gives 40.47, and their wholesale is the unit cost.
            if (l.got)
                exec(q, QStringLiteral("INSERT INTO Inventory (\"Product Id\", Cost, \"Date In\", Description, Number, Retail, Wholesale) VALUES (?,?,?,?,?,?,?)"),
                     {QString::fromLatin1(l.stock), l.each, received.toString(Qt::ISODate), QString::fromUtf8(l.name), l.qty,
                      std::round(l.each * 2.2 * 100) / 100 - 0.01, l.each});
        }
        // Order 1001: 73.60 + 98.00 + 70.80 = 242.40, 10% off, shipping, fees and 6% tax.
        exec(q, QStringLiteral("INSERT INTO Invoice (\"Order ID\", \"Sub Total\", Discount, Shipping, \"Sub Total2\", Tax, \"Total Order\", \"Grand Total\") "
                               "VALUES (?,?,?,?,?,?,?,?)"),
             {QStringLiteral("1001"), 242.40, 24.24, 14.85, 7.50, 13.09, 253.60, 253.60});

        // day is a day of the month, in the same month and year as the orders.
        struct Sale { const char *stock; int number; double price; const char *where; int day; };
        const Sale sales[] = {{"LT100", 1, 40.47, "Shop counter", 21}, {"CN602", 3, 38.91, "Craft fair", 25}, {"LT104", 2, 43.10, "Web order", 28}};
        // Price Sold is number × retail: 3 × 12.97 = 38.91 and 2 × 21.55 = 43.10. Cost is 0 and
        // expenses are 0.50 on each sale.
        for (const Sale &s : sales)
            exec(q, QStringLiteral("INSERT INTO Sales (\"Sales Product ID\", Cost, \"Date Sold\", Expenses, \"Number Sold\", \"Price Sold\", \"Where Sold\") VALUES (?,?,?,?,?,?,?)"),
                 {QString::fromLatin1(s.stock), 0, QDate(2026, 10, s.day).toString(Qt::ISODate), 0.50, s.number, s.price, QString::fromLatin1(s.where)});
        d.commit();
        // The checkpoint moves everything written through the write-ahead log into the main file
        // before the journal mode changes.
        QSqlQuery(d).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // DELETE journal mode leaves the catalogue as the single tavrodemo.db file, with no -wal
        // or -shm beside it.
        QSqlQuery(d).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "makedemo: %s\n", e.what());
        return 1;
    }
    return 0;
}

/*
 * Proposes which catalogue field each column of an imported file fills, working from its heading
 * and sample values. It also stores the user's choices per supplier and heading set. Headings are
 * reduced by normalized() to lower-case letters and digits and looked up in a table built once
 * from kKnown. propose() turns a match into a field choice or a stock-level flag, each with a
 * rank. isHeading() judges whether a row is a heading row, and proposeAll() gives one choice per
 * column, with the highest rank winning each field. remembered() and remember() keep choices in
 * the settings under a hash of supplier and headings.
 */
#include "import/headingmatch.h"

#include "base/settings.h"
#include "data/schema.h"
#include "import/importnumbers.h"
#include "import/productmerge.h"

#include <QCryptographicHash>
#include <QHash>

namespace tavro::HeadingMatch {

namespace {

// A heading as it is compared: letters and digits only, lower case, without accents;
// "#" read as "no" (Stock # is a stock number, Stock a stock level).
QString normalized(const QString &heading)
{
    QString t = heading;
    // Replaced before anything is dropped, so "Stock #" becomes "stockno" while "Stock" stays
    // "stock".
    t.replace(QLatin1Char('#'), QStringLiteral("no"));
    // Compatibility decomposition splits an accented letter into its base letter and a combining
    // mark, and the loop below keeps only letters and digits; "Catégorie" thus becomes "categorie"
    // and "Item No." becomes "itemno".
    t = t.normalized(QString::NormalizationForm_KD).toLower();
    QString out;
    out.reserve(t.size());
    for (QChar c : std::as_const(t))
        if (c.isLetterOrNumber())
            out += c;
    return out;
}

// Lies below every choice remembered() accepts (0 and up); propose() turns it into the stockLevel
// flag instead of a choice.
constexpr int kStockLevel = -1;

// choice is a field choice index or kStockLevel; rank, from 1 to 9 in this table, decides between
// columns that propose the same field.
struct Known
{
    const char *name;   // normalized
    int choice;
    int rank;
};

// The names shops' and suppliers' files give their columns, in English and the common European
// languages (and Russian), with the field each names. Higher ranks win a field that several
// columns name.
constexpr Known kKnown[] = {
    // The stock number
    {"sku", 2, 9}, {"stockno", 2, 9}, {"stocknumber", 2, 9}, {"itemno", 2, 8}, {"itemnumber", 2, 8}, {"itemcode", 2, 8},
    {"itemid", 2, 7}, {"item", 2, 6}, {"articleno", 2, 8}, {"articlenumber", 2, 8}, {"article", 2, 6}, {"artnr", 2, 8},
    {"artno", 2, 8}, {"artikelnummer", 2, 9}, {"artikelnr", 2, 9}, {"artikel", 2, 5}, {"partnumber", 2, 8}, {"partno", 2, 8},
    {"productcode", 2, 8}, {"productno", 2, 8}, {"productnumber", 2, 8}, {"productid", 2, 6}, {"code", 2, 5},
    {"reference", 2, 6}, {"ref", 2, 5}, {"referenz", 2, 6}, {"bestellnummer", 2, 8}, {"bestellnr", 2, 8}, {"codice", 2, 6},
    {"codigo", 2, 6}, {"codiceprodotto", 2, 8}, {"artikelcode", 2, 8}, {"id", 2, 1},
    {"\u0430\u0440\u0442\u0438\u043a\u0443\u043b", 2, 9},   // артикул
    {"\u043a\u043e\u0434", 2, 5},                           // код
    // The name
    {"name", 3, 8}, {"productname", 3, 9}, {"itemname", 3, 9}, {"title", 3, 7}, {"producttitle", 3, 8},
    {"shortdescription", 3, 3}, {"bezeichnung", 3, 8}, {"artikelbezeichnung", 3, 9}, {"produktname", 3, 9},
    {"kurzbeschreibung", 3, 4}, {"nom", 3, 7}, {"designation", 3, 8}, {"libelle", 3, 8}, {"nombre", 3, 7}, {"nome", 3, 7},
    {"naam", 3, 7}, {"omschrijvingkort", 3, 4},
    {"\u043d\u0430\u0438\u043c\u0435\u043d\u043e\u0432\u0430\u043d\u0438\u0435", 3, 9},   // наименование
    {"\u043d\u0430\u0437\u0432\u0430\u043d\u0438\u0435", 3, 8},                           // название
    // The full description
    {"description", 4, 8}, {"longdescription", 4, 9}, {"fulldescription", 4, 9}, {"details", 4, 4}, {"beschreibung", 4, 8},
    {"langtext", 4, 8}, {"langbeschreibung", 4, 9}, {"descriptif", 4, 8}, {"descripcion", 4, 8}, {"descrizione", 4, 8},
    {"omschrijving", 4, 7}, {"\u043e\u043f\u0438\u0441\u0430\u043d\u0438\u0435", 4, 8},   // описание
    // Page, packaging
    {"page", 5, 8}, {"pageno", 5, 9}, {"seite", 5, 8}, {"katalogseite", 5, 9},
    {"packaging", 6, 9}, {"pack", 6, 6}, {"packsize", 6, 8}, {"unit", 6, 5}, {"units", 6, 5}, {"uom", 6, 7},
    {"verpackung", 6, 9}, {"vpe", 6, 8}, {"verpackungseinheit", 6, 9}, {"einheit", 6, 6}, {"conditionnement", 6, 9},
    {"unite", 6, 5}, {"\u0443\u043f\u0430\u043a\u043e\u0432\u043a\u0430", 6, 8},   // упаковка
    // What the shop pays
    {"cost", 7, 9}, {"cost1", 7, 9}, {"costprice", 7, 9}, {"wholesale", 7, 9}, {"wholesaleprice", 7, 9}, {"netprice", 7, 7},
    {"dealerprice", 7, 8}, {"purchaseprice", 7, 9}, {"buyprice", 7, 8}, {"ek", 7, 8}, {"ekpreis", 7, 9}, {"einkaufspreis", 7, 9},
    {"haendlerpreis", 7, 8}, {"handlerpreis", 7, 8}, {"nettopreis", 7, 6}, {"prixachat", 7, 9}, {"prixdachat", 7, 9},
    {"prixhtachat", 7, 9}, {"preciocosto", 7, 9}, {"prezzoacquisto", 7, 9}, {"inkoopprijs", 7, 9},
    {"\u0437\u0430\u043a\u0443\u043f\u043e\u0447\u043d\u0430\u044f\u0446\u0435\u043d\u0430", 7, 9},   // закупочная цена
    {"\u043e\u043f\u0442\u043e\u0432\u0430\u044f\u0446\u0435\u043d\u0430", 7, 9},                     // оптовая цена
    {"cost2", 8, 9}, {"cost3", 9, 9}, {"cost4", 10, 9}, {"cost5", 11, 9},
    // What the customer pays
    {"price", 12, 7}, {"regularprice", 12, 9}, {"retail", 12, 9}, {"retailprice", 12, 9}, {"listprice", 12, 8}, {"msrp", 12, 8},
    {"rrp", 12, 8}, {"uvp", 12, 8}, {"vk", 12, 7}, {"vkpreis", 12, 8}, {"verkaufspreis", 12, 9}, {"preis", 12, 7},
    {"bruttopreis", 12, 8}, {"prix", 12, 7}, {"prixttc", 12, 8}, {"prixdevente", 12, 9}, {"prixpublic", 12, 8}, {"precio", 12, 7},
    {"preciodeventa", 12, 9}, {"prezzo", 12, 7}, {"prezzodivendita", 12, 9}, {"prijs", 12, 7}, {"verkoopprijs", 12, 9},
    {"\u0446\u0435\u043d\u0430", 12, 7},                                                           // цена
    {"\u0440\u043e\u0437\u043d\u0438\u0447\u043d\u0430\u044f\u0446\u0435\u043d\u0430", 12, 9},   // розничная цена
    {"saleprice", 13, 9}, {"salesprice", 13, 9}, {"sellingprice", 13, 8}, {"specialprice", 13, 8}, {"offerprice", 13, 8},
    {"angebotspreis", 13, 9}, {"aktionspreis", 13, 9}, {"sonderpreis", 13, 9}, {"prixpromo", 13, 9}, {"prixsolde", 13, 9},
    {"precio oferta", 13, 9}, {"prezzoscontato", 13, 9},
    // Weight, minimum orders, picture, category
    {"weight", 14, 9}, {"weightkg", 14, 9}, {"weightlbs", 14, 9}, {"weightg", 14, 9}, {"gewicht", 14, 9}, {"gewichtkg", 14, 9},
    {"poids", 14, 9}, {"peso", 14, 9}, {"\u0432\u0435\u0441", 14, 9},   // вес
    {"minorder", 15, 8}, {"minimumorder", 15, 8}, {"moq", 15, 8}, {"minorderqty", 15, 9}, {"mindestbestellmenge", 15, 9},
    {"minorderwholesale", 15, 9}, {"minorderretail", 16, 9},
    {"image", 17, 8}, {"images", 17, 7}, {"imageurl", 17, 9}, {"picture", 17, 9}, {"photo", 17, 8}, {"bild", 17, 8},
    {"bilder", 17, 7}, {"bildurl", 17, 9}, {"imagen", 17, 8}, {"immagine", 17, 8}, {"afbeelding", 17, 8},
    {"\u0438\u0437\u043e\u0431\u0440\u0430\u0436\u0435\u043d\u0438\u0435", 17, 8}, {"\u0444\u043e\u0442\u043e", 17, 8},
    {"category", 18, 7}, {"categories", 18, 6}, {"categoryno", 18, 9}, {"group", 18, 5}, {"kategorie", 18, 7},
    {"warengruppe", 18, 7}, {"categorie", 18, 7}, {"categoria", 18, 7}, {"catagory", 18, 9},
    // Yes/no fields and the supplier's stock information
    {"onsale", 19, 8}, {"onspecial", 19, 9}, {"special", 19, 5},
    {"instock", 20, 7}, {"stockstatus", 20, 9}, {"availability", 20, 8}, {"lieferbarkeit", 20, 9}, {"verfugbarkeit", 20, 9},
    {"disponibilite", 20, 9}, {"disponibilidad", 20, 9}, {"disponibilita", 20, 9},
    {"discontinued", 21, 9}, {"disco", 21, 7}, {"auslaufartikel", 21, 9},
    {"orderable", 22, 9},
    {"reorder", 25, 8}, {"reorderlevel", 25, 9}, {"reorderpoint", 25, 9}, {"minstock", 25, 8}, {"mindestbestand", 25, 9},
    {"shipping", 27, 7}, {"shippingcost", 27, 9}, {"shippingcharges", 27, 9}, {"freight", 27, 7}, {"versandkosten", 27, 9},
    {"fraisdeport", 27, 9}, {"handlingfee", 28, 8},
    {"notes", 29, 9}, {"note", 29, 8}, {"comment", 29, 7}, {"comments", 29, 7}, {"remarks", 29, 7}, {"bemerkung", 29, 8},
    {"hinweis", 29, 6}, {"remarque", 29, 7}, {"notas", 29, 7}, {"note", 29, 7},
    {"taxable", 30, 9},
    {"supplier", 1, 9}, {"vendor", 1, 8}, {"manufacturer", 1, 7}, {"brand", 1, 6}, {"lieferant", 1, 9}, {"hersteller", 1, 7},
    {"marke", 1, 6}, {"fournisseur", 1, 9}, {"marque", 1, 6}, {"proveedor", 1, 9}, {"fornitore", 1, 9}, {"leverancier", 1, 9},
    {"\u043f\u043e\u0441\u0442\u0430\u0432\u0449\u0438\u043a", 1, 9},   // поставщик
    // Stock levels
    {"stock", kStockLevel, 9}, {"qty", kStockLevel, 9}, {"quantity", kStockLevel, 9}, {"inventory", kStockLevel, 9},
    {"onhand", kStockLevel, 9}, {"qtyonhand", kStockLevel, 9}, {"stockquantity", kStockLevel, 9}, {"stocklevel", kStockLevel, 9},
    {"bestand", kStockLevel, 9}, {"lagerbestand", kStockLevel, 9}, {"menge", kStockLevel, 9}, {"lager", kStockLevel, 9},
    {"quantite", kStockLevel, 9}, {"cantidad", kStockLevel, 9}, {"quantita", kStockLevel, 9}, {"voorraad", kStockLevel, 9},
    {"onorder", kStockLevel, 9}, {"sold", kStockLevel, 9},
    {"\u043e\u0441\u0442\u0430\u0442\u043e\u043a", kStockLevel, 9},                   // остаток
    {"\u043a\u043e\u043b\u0438\u0447\u0435\u0441\u0442\u0432\u043e", kStockLevel, 9},   // количество
};

const QHash<QString, Known> &known()
{
    // Built on first use. Names are normalized again, so an entry written with a space such as
    // "precio oferta" is found as "preciooferta". Where two entries normalize alike, the first in
    // kKnown is kept, so "note" keeps rank 8.
    static const QHash<QString, Known> table = [] {
        QHash<QString, Known> t;
        for (const Known &k : kKnown) {
            const QString name = normalized(QString::fromUtf8(k.name));
            if (!t.contains(name))
                t.insert(name, k);
        }
        return t;
    }();
    return table;
}

// Whether a column's values can be what its field holds.
bool valuesFit(int choice, const QStringList &samples)
{
    // Only fields that read numbers are checked. Every sample must read as a number with a dot or
    // with a comma as the decimal mark, so a single sample that reads with neither keeps the
    // column out of that field. No samples at all passes.
    if (!FieldChoices::readsNumber(choice))
        return true;
    for (const QString &s : samples)
        if (!ImportNumbers::read(s, ImportNumbers::Mark::Dot) && !ImportNumbers::read(s, ImportNumbers::Mark::Comma))
            return false;
    return true;
}

QString keyOf(const QString &supplier, const QStringList &headings)
{
    // The supplier is trimmed and lower-cased but the headings are taken as they are. The
    // separator characters keep ["ab","c"] apart from ["a","bc"], and the SHA-1 hex gives a fixed
    // 40-character key however many headings there are.
    const QByteArray text = (supplier.trimmed().toLower() + QChar(0x1f) + headings.join(QChar(0x1e))).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
}

const QString kSection = QStringLiteral("Field Matching");

} // namespace

Proposal propose(const QString &heading)
{
    Proposal p;
    // An unknown heading gives a default-constructed Proposal, with neither a choice nor the
    // stock-level flag.
    const auto it = known().constFind(normalized(heading));
    if (it == known().cend())
        return p;
    p.rank = it->rank;
    if (it->choice == kStockLevel)
        p.stockLevel = true;
    else
        p.choice = it->choice;
    return p;
}

bool isHeading(const QStringList &pieces)
{
    int named = 0;
    bool stock = false;
    // Any non-empty cell that reads as a number marks a data row at once. Otherwise the row counts
    // as headings when two or more cells name a field or a stock level, as in
    // ["Name","Price","Colour"]. It also counts when one cell names the stock number with rank 5
    // or more.
    for (const QString &piece : pieces) {
        const QString t = piece.trimmed();
        if (!t.isEmpty() && (ImportNumbers::read(t, ImportNumbers::Mark::Dot) || ImportNumbers::read(t, ImportNumbers::Mark::Comma)))
            return false;
        const Proposal p = propose(t);
        if (p.choice || p.stockLevel)
            ++named;
        if (p.choice == FieldChoices::kStockNo && p.rank >= 5)
            stock = true;
    }
    return named >= 2 || stock;
}

QList<int> proposeAll(const QStringList &headings, const QList<QStringList> &samples)
{
    // Every column starts ignored; only the columns chosen below are changed.
    QList<int> choices(headings.size(), FieldChoices::kIgnore);
    // A list this program exported names its columns as the catalogue does: each goes back into
    // its own field (the stock levels excepted).
    static const QList<Schema::ColumnDef> own = Schema::columnsOf(QStringLiteral("Products"));
    auto ownField = [&](const QString &heading) {
        // Catalogue column c stands for field choice c. The search starts at 1 and stops at kCount
        // or at the schema's column count, whichever comes first.
        for (int c = 1; c < FieldChoices::kCount && c < own.size(); ++c)
            if (own.at(c).name.compare(heading.trimmed(), Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    };
    // Both names present mark this program's own export. Then only exact column names count
    // (trimmed, case-insensitive), and the known-name table is not used.
    if (headings.contains(QStringLiteral("StockNo"), Qt::CaseInsensitive) && headings.contains(QStringLiteral("ProdName"), Qt::CaseInsensitive)) {
        for (int i = 0; i < headings.size(); ++i) {
            const int c = ownField(headings.at(i));
            if (c > 0 && !FieldChoices::refused(c))
                choices[i] = c;
        }
        return choices;
    }
    QHash<int, int> best;   // choice -> the column that names it most surely
    // A column whose samples don't fit, or which names only a stock level, takes part in no
    // contest. A held column is replaced only by a strictly higher rank, so on a tie the leftmost
    // column keeps the field. "Price" (7) then "Retail" (9) gives the field to "Retail", but
    // "Retail" then "Retail Price" (both 9) leaves it with "Retail".
    for (int i = 0; i < headings.size(); ++i) {
        const Proposal p = propose(headings.at(i));
        if (!p.choice || !valuesFit(*p.choice, samples.value(i)))
            continue;
        const auto at = best.constFind(*p.choice);
        if (at == best.cend() || propose(headings.at(*at)).rank < p.rank)
            best.insert(*p.choice, i);
    }
    // Each column proposes at most one field, so no column is given two fields here.
    for (auto it = best.cbegin(); it != best.cend(); ++it)
        choices[it.value()] = it.key();
    return choices;
}

// The trimmed headings of the stock-level columns, in the file's order; proposeAll() never gives
// these a field.
QStringList stockLevelHeadings(const QStringList &headings)
{
    QStringList out;
    for (const QString &h : headings)
        if (propose(h).stockLevel)
            out << h.trimmed();
    return out;
}

std::optional<QList<int>> remembered(const QString &supplier, const QStringList &headings)
{
    // An empty stored value counts as nothing remembered.
    const QString stored = Settings::get(kSection, keyOf(supplier, headings));
    if (stored.isEmpty())
        return std::nullopt;
    const QStringList parts = stored.split(QLatin1Char(','));
    // The count must match the headings; a partial list is never used.
    if (parts.size() != headings.size())
        return std::nullopt;
    QList<int> choices;
    for (const QString &part : parts) {
        bool ok = false;
        const int c = part.toInt(&ok);
        if (!ok || c < 0 || c >= FieldChoices::kCount || FieldChoices::refused(c))
            return std::nullopt;   // not what this program wrote: proposed afresh
        choices << c;
    }
    return choices;
}

void remember(const QString &supplier, const QStringList &headings, const QList<int> &choices)
{
    // Saved as comma-separated numbers, [2,0,12] becoming "2,0,12", the form remembered() parses.
    // A later file with the same supplier and identical headings gets the same key.
    QStringList parts;
    for (int c : choices)
        parts << QString::number(c);
    Settings::save(kSection, keyOf(supplier, headings), parts.join(QLatin1Char(',')));
}

} // namespace tavro::HeadingMatch

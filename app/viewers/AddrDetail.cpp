/*
 * Builds a read-only contact form from the layout helpers of TfmRecordDetail and fills it from one
 * CommAddrRecord. The constructor lays out the four outer tabs, builds the eight telephone rows
 * from a table, the three address blocks through AddAddress and the nine custom fields in a loop.
 * It then makes every tab except General show-only, leaving the home page button usable. SetRecord
 * keeps the record pointer, and ShowRecord copies each field through AnsiFieldText into its
 * control, with street and note texts passing through MemoText into the memos. btnGoClick hands
 * the home page text to the shell.
 */
#include "AddrDetail.h"

#include <QByteArray>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "WinUtil.h"

namespace {

// A contact's birthday as a date; a record without one (a zero date, or one that cannot
// be converted) shows nothing.
QString BirthdayText(double birthday)
{
    // A zero OLE date is caught before conversion, so it never reaches SetOleDate.
    if (birthday == 0.0)
        return QString();
    CxDateTime value;
    value.SetOleDate(birthday);
    if (!value.IsValid())
        return QString();
    // The buffer starts zeroed, so the result is an empty string if FormatDate writes nothing.
    char text[32] = {};
    value.FormatDate(text, sizeof text);
    return QString::fromLatin1(text);
}

}  // namespace

TfmAddrDetail::TfmAddrDetail(QWidget* owner)
    : TfmRecordDetail(owner, "fmAddrDetail", QStringLiteral("Contact detail information"), 586,
                      433),
      m_pRecord(nullptr)
{
    // Every page hangs under Body() of the base form, whose overall size is given above as 586 by
    // 433.
    pcDetail = new QTabWidget(Body());
    pcDetail->setObjectName(QStringLiteral("pcDetail"));
    pcDetail->setGeometry(8, 8, 570, 352);

    // General.
    tsGeneral = AddTab(pcDetail, "tsGeneral", QStringLiteral("General"));
    QGroupBox* name = AddGroup(tsGeneral, QStringLiteral(" Name "), 8, 6, 272, 136);
    edtFirst = AddEdit(name, "edtFirst", QStringLiteral("First Name:"), 10, 24, 84, 174);
    edtLast = AddEdit(name, "edtLast", QStringLiteral("Last Name:"), 10, 52, 84, 174);
    edtCompany = AddEdit(name, "edtCompany", QStringLiteral("Company:"), 10, 80, 84, 174);
    edtTitle = AddEdit(name, "edtTitle", QStringLiteral("Job Title:"), 10, 108, 84, 174);

    QGroupBox* birthday = AddGroup(tsGeneral, QStringLiteral(" Birthday "), 8, 150, 272, 56);
    edtBirthday = AddEdit(birthday, "edtBirthday", QString(), 10, 24, 10, 248);
    cbPrivate = AddCheck(tsGeneral, "cbPrivate", QStringLiteral("Private"), 18, 218);
    edtCategory = AddEdit(tsGeneral, "edtCategory", QStringLiteral("Category:"), 18, 250, 92, 188);

    QGroupBox* phones =
        AddGroup(tsGeneral, QStringLiteral(" Telephone Numbers "), 288, 6, 266, 248);
    // Each row names the member to fill, its object name and its caption, so the loop below lays
    // out all eight boxes in this order.
    struct {
        QLineEdit** edit;
        const char* name;
        const char* caption;
    } const phoneRows[] = {
        {&edtBusiTel, "edtBusiTel", "Business:"}, {&edtHomeTel, "edtHomeTel", "Home:"},
        {&edtMobileTel, "edtMobileTel", "Mobile:"}, {&edtOtherTel, "edtOtherTel", "Other:"},
        {&edtEmail, "edtEmail", "Email:"},          {&edtFax, "edtFax", "Fax:"},
        {&edtPager, "edtPager", "Pager:"},          {&edtMainTel, "edtMainTel", "Main:"},
    };
    // Rows start at y 24 and step by 27, so the eighth row, Main, sits at 24 + 7 × 27 = 213 inside
    // the 248-high group.
    int y = 24;
    for (const auto& row : phoneRows) {
        *row.edit = AddEdit(phones, row.name, QString::fromLatin1(row.caption), 10, y, 78, 176);
        y += 27;
    }

    // Address, with one inner tab per address block.
    tsAddress = AddTab(pcDetail, "tsAddress", QStringLiteral("Address"));
    pcAddress = new QTabWidget(tsAddress);
    pcAddress->setObjectName(QStringLiteral("pcAddress"));
    pcAddress->setGeometry(8, 8, 548, 306);
    tsBusiAddr = AddTab(pcAddress, "tsBusiAddr", QStringLiteral("Business"));
    tsHomeAddr = AddTab(pcAddress, "tsHomeAddr", QStringLiteral("Home"));
    tsOtherAddr = AddTab(pcAddress, "tsOtherAddr", QStringLiteral("Other"));
    // The same layout is built three times, and the prefix changes only the object names: "Busi",
    // for example, gives memBusiStreet and edtBusiCity.
    AddressControls busi = AddAddress(tsBusiAddr, "Busi");
    AddressControls home = AddAddress(tsHomeAddr, "Home");
    AddressControls other = AddAddress(tsOtherAddr, "Other");
    // The returned controls are copied into the named members that ShowRecord fills.
    memBusiStreet = busi.street;
    edtBusiCity = busi.city;
    edtBusiState = busi.state;
    edtBusiPostal = busi.postal;
    edtBusiCountry = busi.country;
    memHomeStreet = home.street;
    edtHomeCity = home.city;
    edtHomeState = home.state;
    edtHomePostal = home.postal;
    edtHomeCountry = home.country;
    memOtherStreet = other.street;
    edtOtherCity = other.city;
    edtOtherState = other.state;
    edtOtherPostal = other.postal;
    edtOtherCountry = other.country;

    // Notes.
    tsNotes = AddTab(pcDetail, "tsNotes", QStringLiteral("Notes"));
    memNotes = AddMemo(tsNotes, "memNotes", QString(), 8, 8, 8, 548, 306, true);

    // Other Information.
    tsOtherInfo = AddTab(pcDetail, "tsOtherInfo", QStringLiteral("Other Information"));
    QGroupBox* custom = AddGroup(tsOtherInfo, QStringLiteral(" Custom Fields "), 8, 6, 272, 306);
    // The array is 0-based but the names and captions are 1-based. i 0 gives edtCustom1 and
    // "Custom 1:" at y 24, and i 8 gives edtCustom9 at y 24 + 8 × 31 = 272.
    for (int i = 0; i < 9; ++i) {
        QByteArray name = "edtCustom" + QByteArray::number(i + 1);
        edtCustom[i] = AddEdit(custom, name.constData(), QStringLiteral("Custom %1:").arg(i + 1),
                               10, 24 + i * 31, 84, 174);
    }
    // The ampersand is doubled so that it shows rather than marking a shortcut.
    QGroupBox* web = AddGroup(tsOtherInfo, QStringLiteral(" Chat && Web "), 288, 6, 266, 112);
    edtIM1 = AddEdit(web, "edtIM1", QStringLiteral("IM 1:"), 10, 24, 94, 160);
    edtIM2 = AddEdit(web, "edtIM2", QStringLiteral("IM 2:"), 10, 52, 94, 160);
    edtHomepage = AddEdit(web, "edtHomepage", QStringLiteral("Home Page:"), 10, 80, 94, 124);
    // The button is built by hand beside the home page box, which is made narrower than the IM
    // boxes (124 against 160) to leave room for it.
    btnGo = new QPushButton(QStringLiteral(">>"), web);
    btnGo->setObjectName(QStringLiteral("btnGo"));
    btnGo->setGeometry(222, 79, 32, 24);
    btnGo->setAutoDefault(false);  // Enter in a box never opens the home page
    connect(btnGo, &QPushButton::clicked, this, &TfmAddrDetail::btnGoClick);

    // Only "General" takes input. The other tabs still show, scroll and select their texts,
    // and the home page can still be opened.
    for (QWidget* page : {tsAddress, tsNotes, tsOtherInfo})
        ShowOnly(page, {btnGo});
}

TfmAddrDetail::AddressControls TfmAddrDetail::AddAddress(QWidget* page, const QByteArray& prefix)
{
    AddressControls c;
    // Each name is a temporary QByteArray, and its constData stays valid until the end of the full
    // call that receives it.
    c.street = AddMemo(page, ("mem" + prefix + "Street").constData(), QStringLiteral("Street:"),
                       12, 12, 100, 424, 88, true);
    c.city = AddEdit(page, ("edt" + prefix + "City").constData(), QStringLiteral("City:"), 12,
                     110, 100, 220);
    c.state = AddEdit(page, ("edt" + prefix + "State").constData(), QStringLiteral("State:"), 12,
                      140, 100, 220);
    c.postal = AddEdit(page, ("edt" + prefix + "Postal").constData(),
                       QStringLiteral("Postal Code:"), 12, 170, 100, 120);
    c.country = AddEdit(page, ("edt" + prefix + "Country").constData(),
                        QStringLiteral("Country:"), 12, 200, 100, 220);
    return c;
}

void TfmAddrDetail::SetRecord(const CommAddrRecord* record)
{
    // The pointer is only borrowed and ShowRecord reads it again on each call, so the record must
    // outlive the form or be replaced before it goes.
    m_pRecord = record;
    ShowRecord();
}

bool TfmAddrDetail::ShowRecord()
{
    const CommAddrRecord* r = m_pRecord;
    if (r == nullptr)
        return false;

    // ShowText fills the edit boxes, while the memos take setPlainText on the MemoText form of the
    // same text.
    ShowText(edtFirst, AnsiFieldText(r->szFirstName));
    ShowText(edtLast, AnsiFieldText(r->szLastName));
    ShowText(edtCompany, AnsiFieldText(r->szCompany));
    ShowText(edtTitle, AnsiFieldText(r->szTitle));
    ShowText(edtBusiTel, AnsiFieldText(r->szWorkPhone));
    ShowText(edtHomeTel, AnsiFieldText(r->szHomePhone));
    ShowText(edtMobileTel, AnsiFieldText(r->szMobilePhone));
    ShowText(edtOtherTel, AnsiFieldText(r->szOtherPhone));
    ShowText(edtEmail, AnsiFieldText(r->szEmail));
    // Fax shows the work fax and Main the primary phone; further down, Home Page shows the work
    // home page field.
    ShowText(edtFax, AnsiFieldText(r->szWorkFax));
    ShowText(edtPager, AnsiFieldText(r->szPager));
    ShowText(edtMainTel, AnsiFieldText(r->szPrimaryPhone));
    ShowText(edtBirthday, BirthdayText(r->dtBirthday));
    // Any nonzero private flag checks the box.
    cbPrivate->setChecked(r->nPrivate != 0);
    ShowText(edtCategory, AnsiFieldText(r->szCategory));

    memBusiStreet->setPlainText(MemoText(AnsiFieldText(r->szWorkStreet)));
    ShowText(edtBusiCity, AnsiFieldText(r->szWorkCity));
    ShowText(edtBusiState, AnsiFieldText(r->szWorkState));
    ShowText(edtBusiPostal, AnsiFieldText(r->szWorkPostal));
    ShowText(edtBusiCountry, AnsiFieldText(r->szWorkCountry));
    memHomeStreet->setPlainText(MemoText(AnsiFieldText(r->szHomeStreet)));
    ShowText(edtHomeCity, AnsiFieldText(r->szHomeCity));
    ShowText(edtHomeState, AnsiFieldText(r->szHomeState));
    ShowText(edtHomePostal, AnsiFieldText(r->szHomePostal));
    ShowText(edtHomeCountry, AnsiFieldText(r->szHomeCountry));
    memOtherStreet->setPlainText(MemoText(AnsiFieldText(r->szOtherStreet)));
    ShowText(edtOtherCity, AnsiFieldText(r->szOtherCity));
    ShowText(edtOtherState, AnsiFieldText(r->szOtherState));
    ShowText(edtOtherPostal, AnsiFieldText(r->szOtherPostal));
    ShowText(edtOtherCountry, AnsiFieldText(r->szOtherCountry));

    memNotes->setPlainText(MemoText(AnsiFieldText(r->szNote)));

    // Custom field i fills edtCustom[i], so record slot 0 shows under "Custom 1:".
    for (int i = 0; i < 9; ++i)
        ShowText(edtCustom[i], AnsiFieldText(r->szCustom[i]));
    ShowText(edtIM1, AnsiFieldText(r->szIM1));
    ShowText(edtIM2, AnsiFieldText(r->szIM2));
    ShowText(edtHomepage, AnsiFieldText(r->szWorkHomePage));
    return true;
}

void TfmAddrDetail::btnGoClick()
{
    // The box's current text is used, and an empty box opens nothing.
    const QString target = edtHomepage->text();
    if (target.isEmpty())
        return;
    // The target is converted from UTF-16 to ANSI text for ShellOpen. It is kept in a local so
    // that its c_str stays valid through the call.
    const std::string ansi = Utf16ToAnsi(target.toStdU16String());
    ShellOpen(ansi.c_str());
}

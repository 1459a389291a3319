/*
 * Answers Qt's requests for the texts of its own widgets with Malayalam ones. A request has to
 * pass three gates: a context that starts with Q, a shown window, and Malayalam as that window's
 * language. Only then is the source text looked up in a table built on first use. A request that
 * fails a gate or has no row gets a null string, which Qt takes as no translation from here.
 */
#include "ui/qt_texts.h"

#include <QCoreApplication>
#include <QHash>

#include "l10n/app_localizations.h"
#include "ui/app_window.h"

namespace kestrava {

namespace {

// Qt's source texts, as Qt 6.4 writes them, and their Malayalam.
const QHash<QString, QString>& malayalam() {
  // The lambda runs once, on the first call, and later calls return a reference to the same hash.
  static const QHash<QString, QString> table = [] {
    // The key is the whole source text, so the ampersand of a mnemonic, a trailing space or a line
    // break counts: "Open" and "&Open" need a row each. A %1 has to stay in the Malayalam too,
    // because the caller fills it in after translating.
    const std::pair<const char*, const char*> rows[] = {
        {"Look in:", "ഫോൾഡർ:"},
        {"File &name:", "ഫയലിന്റെ പേര്:"},
        {"Files of type:", "ഫയൽ തരം:"},
        {"Directory:", "ഫോൾഡർ:"},
        {"Back", "പിന്നോട്ട്"},
        {"Forward", "മുന്നോട്ട്"},
        {"Parent Directory", "മുകളിലെ ഫോൾഡർ"},
        {"Create New Folder", "പുതിയ ഫോൾഡർ ഉണ്ടാക്കുക"},
        {"List View", "പട്ടിക"},
        {"Detail View", "വിശദമായ പട്ടിക"},
        {"Go back", "പിന്നോട്ട് പോകുക"},
        {"Go forward", "മുന്നോട്ട് പോകുക"},
        {"Go to the parent directory", "മുകളിലെ ഫോൾഡറിലേക്ക് പോകുക"},
        {"Create a New Folder", "പുതിയ ഫോൾഡർ ഉണ്ടാക്കുക"},
        {"Change to list view mode", "പട്ടികയായി കാണിക്കുക"},
        {"Change to detail view mode", "വിശദമായി കാണിക്കുക"},
        {"Sidebar", "വശത്തെ പട്ടിക"},
        {"List of places and bookmarks", "സ്ഥലങ്ങളും ബുക്ക്മാർക്കുകളും"},
        {"Files", "ഫയലുകൾ"},
        {"Open", "തുറക്കുക"},
        {"&Open", "തുറക്കുക"},
        {"Save", "സൂക്ഷിക്കുക"},
        {"&Save", "സൂക്ഷിക്കുക"},
        {"Save As", "ഇങ്ങനെ സൂക്ഷിക്കുക"},
        {"Cancel", "റദ്ദാക്കുക"},
        {"&Cancel", "റദ്ദാക്കുക"},
        {"&Choose", "തിരഞ്ഞെടുക്കുക"},
        {"Find Directory", "ഫോൾഡർ കണ്ടെത്തുക"},
        {"&Rename", "പേര് മാറ്റുക"},
        {"&Delete", "നീക്കം ചെയ്യുക"},
        {"Show &hidden files", "മറഞ്ഞ ഫയലുകൾ കാണിക്കുക"},
        {"&New Folder", "പുതിയ ഫോൾഡർ"},
        {"New Folder", "പുതിയ ഫോൾഡർ"},
        {"Recent Places", "അടുത്തിടെ തുറന്നവ"},
        {"All Files (*)", "എല്ലാ ഫയലുകളും (*)"},
        {"%1 already exists.\nDo you want to replace it?", "%1 ഇതിനകം ഉണ്ട്.\nഇതിന് പകരം വയ്ക്കണോ?"},
        {"%1\nFile not found.\nPlease verify the correct file name was given.",
         "%1\nഫയൽ കണ്ടെത്തിയില്ല.\nഫയലിന്റെ പേര് ശരിയാണോ എന്ന് നോക്കുക."},
        {"Are you sure you want to delete '%1'?", "'%1' നീക്കം ചെയ്യണോ?"},
        {"Could not delete directory.", "ഫോൾഡർ നീക്കം ചെയ്യാനായില്ല."},
        {"Show ", "കാണിക്കുക: "},
        {"Name", "പേര്"},
        {"Size", "വലിപ്പം"},
        {"Type", "തരം"},
        {"Kind", "തരം"},
        {"Date Modified", "മാറ്റിയ തീയതി"},
        {"Computer", "കമ്പ്യൂട്ടർ"},
        {"My Computer", "കമ്പ്യൂട്ടർ"},
        {"Folder", "ഫോൾഡർ"},
        {"File Folder", "ഫോൾഡർ"},
        {"%1 File", "%1 ഫയൽ"},
        {"Drive", "ഡ്രൈവ്"},
        {"Unknown", "അറിയില്ല"},
        {"&Yes", "അതെ"},
        {"&No", "വേണ്ട"},
        {"OK", "ശരി"},
        {"&OK", "ശരി"},
    };
    QHash<QString, QString> out;
    // A source text listed twice would keep its later row, since insert() replaces the value of an
    // existing key.
    for (const auto& [en, ml] : rows) out.insert(QString::fromUtf8(en), QString::fromUtf8(ml));
    return out;
  }();
  return table;
}

}  // namespace

// The disambiguation and the plural count are ignored, so a source text reads the same in
// whichever Q class asks for it.
QString QtTexts::translate(const char* context, const char* sourceText, const char*, int) const {
  // Qt's own classes only; the program's texts come from its messages objects.
  if (!context || context[0] != 'Q' || !sourceText) return {};
  // The window is asked at each lookup rather than once at install, so the answer follows its
  // current language. A widget that has already fetched its text keeps it until it asks again.
  const AppWindow* win = AppWindow::shownIn(nullptr);
  if (!win || !win->localizations().isMl()) return {};
  return malayalam().value(QString::fromUtf8(sourceText));
}

void QtTexts::install() {
  static QtTexts* installed = nullptr;
  // Without an application object this returns with the pointer still null, so a later call can
  // still install the translator.
  if (installed || !QCoreApplication::instance()) return;
  installed = new QtTexts(QCoreApplication::instance());
  QCoreApplication::installTranslator(installed);
}

}  // namespace kestrava

// The code-mapping screens: one template configured per kind of item, by its page and the
// catalogue look-ups of the two schemes (drugs within the row's drug kind).

#include "client/core/screen_registry.h"
#include "client/templates/tmplt_yb_code.h"

namespace orvane::client {
namespace {

struct TYbCodeScreen {
    const char* ClassName;
    const char* PageName;
    const char* YbSearch;
    const char* NbSearch;
    bool ByDrugKind;
};

const TYbCodeScreen kScreens[] = {
    {"TFormYbCodeDrug", "YbCodeDrug", "YbDrugCode", "NbDrugCode", true},
    {"TFormYbCodeStuff", "YbCodeStuff", "YbStuffCode", "NbStuffCode", false},
    {"TFormYbCodeBed", "YbCodeBed", "YbBedCode", "NbBedCode", false},
    {"TFormYbCodeCharge", "YbCodeCharge", "YbChargeCode", "NbChargeCode", false},
};

const bool kRegistered = [] {
    for (const TYbCodeScreen& s : kScreens) {
        TScreenRegistry::Instance().RegisterClass(
            QString::fromLatin1(s.ClassName), [s](const TScreenContext&) -> QWidget* {
                auto* form = new TFormTmpltYbCode();
                form->setObjectName(QString::fromLatin1(s.ClassName).mid(1));
                form->PageName = QString::fromLatin1(s.PageName);
                form->YbSearchName = QString::fromLatin1(s.YbSearch);
                form->NbSearchName = QString::fromLatin1(s.NbSearch);
                form->SearchByDrugKind = s.ByDrugKind;
                return form;
            });
    }
    return true;
}();

}  // namespace
}  // namespace orvane::client

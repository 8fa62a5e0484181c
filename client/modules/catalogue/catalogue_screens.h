#pragma once
// The code tables, catalogue codes, users and user groups: one table of screen definitions read
// by a generic list page and a generic detail form. Each definition is registered under its two
// class names.

#include <QString>
#include <vector>

#include "client/templates/tmplt_detail.h"
#include "client/templates/tmplt_page.h"

namespace orvane::client::catalogue {

enum class TInputKind {
    Text,        // TMyEdit, text
    Integer,     // TMyEdit, whole number
    Decimal,     // TMyEdit, number
    List,        // TMyComboBox filled from the dictionary
    Lookup,      // TMyEditGrid over a "GetSearch" look-up (Dict names it)
    CheckGroup,  // TMyCheckGroup whose items come from the dictionary
    Password,    // TMyEdit with hidden echo, not bound
    RightsTree,  // TMyCheckTree of the functions
    Button,      // a button of the screen's own (BtnClear)
};

struct TInputDef {
    const char* Name;   // component name; binds to the field without a leading "_"
    const char* Label;  // label caption
    bool Required;
    TInputKind Kind;
    const char* Dict;  // dictionary of a list or check group, look-up name
};

// Behaviour beyond the templates.
enum class TScreenHook {
    None,
    ChineseCode,  // leaving the name fills the pinyin and wubi codes
    User,         // password digest rules
    UserGroup,    // rights tree
};

struct TScreenDef {
    const char* PageClass;
    const char* DetailClass;
    const char* Caption;
    const char* PageName;
    const char* SheetName;
    std::vector<TInputDef> Inputs;
    // Rows whose column shows "停用" are drawn on red (empty: none).
    const char* RedColumn;
    TScreenHook Hook;
};

const std::vector<TScreenDef>& ScreenDefs();
const TScreenDef* FindScreen(const QString& class_name);

// The generic list page of a definition.
class TFormCodePage : public TFormTmpltPage {
    Q_OBJECT
  public:
    explicit TFormCodePage(const TScreenDef& def, QWidget* parent = nullptr);
    const TScreenDef& Def() const { return def_; }
    void SetPageFormat() override;

  private:
    const TScreenDef& def_;
};

// The generic detail form of a definition.
class TFormCodeDetail : public TFormTmpltDetail {
    Q_OBJECT
  public:
    explicit TFormCodeDetail(const TScreenDef& def, QWidget* parent = nullptr);
    const TScreenDef& Def() const { return def_; }
    // The input of that component name, or none.
    QWidget* Input(const QString& name) const;

    void SetCtrls() override;
    // Leaving the name: pinyin and wubi codes from the server.
    void NameExit();

  protected:
    void WriteRecord() override;

  private:
    void BuildInputs();
    void AssignTree();

    const TScreenDef& def_;
};

// The default password of new users (the site's setting).
QString DefaultUserPassword();

}  // namespace orvane::client::catalogue

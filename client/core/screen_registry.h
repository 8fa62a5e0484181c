#pragma once
// Which screen opens for a function of the main window. The function table maps (module,
// function) to a screen class name, in a fixed order; screens register a factory under their
// class name. A template that serves many screens registers one factory per configured class
// (the factory carries the screen's configuration), so configured screens stay data.
//
// Registration from a screen's source file:
//     ORVANE_REGISTER_SCREEN(TFormDrugKindPage);            // default-constructible QWidget
//     ORVANE_REGISTER_SCREEN_FACTORY("TFormDrugKindPage", [](const TScreenContext& c) {...});
// Libraries that register this way must be linked whole (see client/CMakeLists.txt,
// orvane_client_add_screens), or their registrations are dropped by the linker.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

class QWidget;

namespace orvane::client {

// What a screen is opened for: module (`Hint`), function (`Caption`) and the displayed text.
struct TScreenContext {
    QString Module;
    QString Function;
    QString Caption;
};

// Creates a screen with no owner; the main window embeds it in a tab.
using TScreenFactory = std::function<QWidget*(const TScreenContext&)>;

struct TFunctionRow {
    QString Module;
    QString Function;
    QString ClassName;  // empty: a function without a screen (re-login, exit)
};

class TScreenRegistry {
  public:
    static TScreenRegistry& Instance();

    // Registers (or replaces) the factory of a class name.
    void RegisterClass(const QString& class_name, TScreenFactory factory);
    void UnregisterClass(const QString& class_name);
    bool HasClass(const QString& class_name) const;
    QStringList ClassNames() const;

    const std::vector<TFunctionRow>& Functions() const { return functions_; }
    // Appends a row (searched after every built-in row).
    void AddFunction(const QString& module, const QString& function, const QString& class_name);
    // The first row whose module equals module ignoring case and whose function equals function
    // exactly; null when none.
    const TFunctionRow* Find(const QString& module, const QString& function) const;

    // The screen of the first matching row whose class is registered; null otherwise.
    QWidget* Create(const TScreenContext& context) const;

  private:
    TScreenRegistry();
    std::vector<TFunctionRow> functions_;
    std::map<QString, TScreenFactory> classes_;
};

struct TScreenRegistrar {
    TScreenRegistrar(const char* class_name, TScreenFactory factory) {
        TScreenRegistry::Instance().RegisterClass(QString::fromUtf8(class_name),
                                                  std::move(factory));
    }
};

#define ORVANE_SCREEN_CONCAT2(a, b) a##b
#define ORVANE_SCREEN_CONCAT(a, b) ORVANE_SCREEN_CONCAT2(a, b)
#define ORVANE_REGISTER_SCREEN_FACTORY(name, factory)                                            \
    static const ::orvane::client::TScreenRegistrar ORVANE_SCREEN_CONCAT(kScreenReg_, __LINE__)( \
        name, factory)
#define ORVANE_REGISTER_SCREEN(Class) \
    ORVANE_REGISTER_SCREEN_FACTORY(   \
        #Class, [](const ::orvane::client::TScreenContext&) -> QWidget* { return new Class(); })

}  // namespace orvane::client

#pragma once
// The main window's function panel: a title bar and one toggle button per function.

#include <QColor>
#include <QFrame>
#include <QList>

class QAction;
class QButtonGroup;
class QLabel;
class QToolBar;
class QToolButton;

namespace orvane::client {

class TMyGroup : public QFrame {
    Q_OBJECT
  public:
    explicit TMyGroup(QWidget* parent = nullptr);

    QString Category() const { return category_; }
    void SetCategory(const QString&) {}  // set by ShowFunctions only
    int TitleHeight() const { return title_height_; }
    void SetTitleHeight(int h);
    QString TitleCaption() const { return title_caption_; }
    void SetTitleCaption(const QString& caption);
    int TitleFontSize() const { return title_font_size_; }
    void SetTitleFontSize(int size);
    QColor TitleColor() const { return title_color_; }
    void SetTitleColor(const QColor& c);
    QColor TitleBackground() const { return title_background_; }
    void SetTitleBackground(const QColor& c);
    int ItemHeight() const { return item_height_; }
    void SetItemHeight(int h) { item_height_ = h; }
    bool CanClose() const { return can_close_; }
    void SetCanClose(bool on) { can_close_ = on; }
    bool Folded() const { return folded_; }

    // One button per visible action of the category (its "Category" property, ignoring case),
    // captions padded with blanks so that they line up.
    void ShowFunctions(const QList<QAction*>& actions, const QString& category,
                       const QString& language);

    QLabel* TitleLabel() const { return title_label_; }
    QLabel* TitleImage() const { return title_image_; }
    QToolBar* ToolBar() const { return toolbar_; }
    QList<QToolButton*> Buttons() const { return buttons_; }
    // Folds the group to its title or unfolds it to fit its buttons (when CanClose is set).
    void TitleClicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void StyleTitle();

    QString category_;
    int title_height_ = 30;
    QString title_caption_ = QString::fromUtf8("功能列表");
    int title_font_size_ = 12;
    QColor title_color_;
    QColor title_background_;
    int item_height_ = 30;
    bool can_close_ = false;
    bool folded_ = false;

    QWidget* title_ = nullptr;
    QLabel* title_label_ = nullptr;
    QLabel* title_image_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QButtonGroup* group_ = nullptr;
    QList<QToolButton*> buttons_;
};

}  // namespace orvane::client

#pragma once
// A group of check boxes and a tree of tri-state check boxes, each with a text Value.

#include <QGroupBox>
#include <QList>
#include <QStringList>
#include <QTreeWidget>

#include "client/controls/bound_label.h"
#include "protocol/bytes.h"

class QCheckBox;

namespace orvane::client {

class TMyCheckGroup : public QGroupBox, public TBoundControl {
    Q_OBJECT
  public:
    explicit TMyCheckGroup(QWidget* parent = nullptr);

    void SetItems(const QStringList& captions);
    QStringList Items() const;
    int Count() const { return static_cast<int>(boxes_.size()); }
    bool Checked(int i) const;
    void SetChecked(int i, bool on);

    // "," then each checked caption followed by "," (nothing checked: ",").
    QString Value() const;
    // Checks every item named by a comma-separated part; the others keep their state.
    void SetValue(const QString& value);

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    // The boxes in as many columns as the height needs, each at its natural height.
    void Arrange();

    QList<QCheckBox*> boxes_;
};

class TMyCheckTree : public QTreeWidget, public TBoundControl {
    Q_OBJECT
  public:
    explicit TMyCheckTree(QWidget* parent = nullptr);

    // Rebuilds the tree from a data-set stream with ID, Code and the caption column. With a
    // parent column, a row whose parent value is the ID of a node already made hangs under the
    // first such node; other rows place themselves by their code.
    void LoadTree(const protocol::Bytes& stream, const QString& caption_column,
                  const QString& parent_column = QString());

    // "All" when the root is checked, otherwise the Code of every checked or partly checked
    // node in tree order, each followed by ",".
    QString Value() const;
    void SetValue(const QString& value);
    bool Locked() const { return locked_; }
    void SetLocked(bool on);
    QString RootCaption() const { return root_caption_; }
    void SetRootCaption(const QString& caption) { root_caption_ = caption; }

    QTreeWidgetItem* Root() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
    static QString CodeOf(const QTreeWidgetItem* item);
    static QString IdOf(const QTreeWidgetItem* item);

  private:
    void ApplyValue();
    void OnItemChanged(QTreeWidgetItem* item);
    void SetFlags(QTreeWidgetItem* item);

    QString value_;
    bool locked_ = false;
    bool updating_ = false;
    QString root_caption_ = QString::fromUtf8("所有权限");
};

}  // namespace orvane::client

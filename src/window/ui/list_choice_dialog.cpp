/*
 * Asks the user to pick one row from a searchable table, or to answer with Cancel or one extra
 * button. Search hides the rows that don't match and selects the first that does, so Enter or OK
 * can take it at once. Each way out goes through Choose, which records the answer before the
 * dialog closes.
 */
#include "window/ui/list_choice_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

TListChoiceDialog::TListChoiceDialog(QWidget* owner, const TListChoice& choice) : QDialog(owner), choice_(choice) {
  setObjectName("ListChoiceDialog");
  setWindowTitle(QString::fromStdString(choice.Title));
  auto* layout = new QVBoxLayout(this);
  search_ = new QLineEdit(this);
  search_->setObjectName("ListChoiceSearch");
  search_->setPlaceholderText("Search");
  search_->setClearButtonEnabled(true);
  layout->addWidget(search_);
  list_ = new QTreeWidget(this);
  list_->setObjectName("ListChoiceList");
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  QStringList headers;
  for (const std::string& h : choice.Headers) headers << QString::fromStdString(h);
  list_->setHeaderLabels(headers);
  for (size_t r = 0; r < choice.Rows.size(); ++r) {
    auto* item = new QTreeWidgetItem(list_);
    for (size_t c = 0; c < choice.Rows[r].size(); ++c) item->setText(int(c), QString::fromStdString(choice.Rows[r][c]));
    // The row's index in choice.Rows travels with the item and becomes the answer when the row is
    // chosen.
    item->setData(0, Qt::UserRole, int(r));
  }
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(list_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  QPushButton* other = buttons->addButton(QString::fromStdString(choice.Other), QDialogButtonBox::ActionRole);
  other->setObjectName("ListChoiceOther");
  layout->addWidget(buttons);
  connect(search_, &QLineEdit::textChanged, this, &TListChoiceDialog::Search);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Choose(list_->currentItem()->data(0, Qt::UserRole).toInt()); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this,
          [this] { ok_->setEnabled(!list_->selectedItems().isEmpty()); });
  // OK takes the selected row; without a selection the dialog stays open.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (!list_->selectedItems().isEmpty()) Choose(list_->selectedItems().front()->data(0, Qt::UserRole).toInt());
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &TListChoiceDialog::reject);
  connect(other, &QPushButton::clicked, this, [this] { Choose(kListOther); });
  resize(640, 420);
  // The field is already empty, so no textChanged would come: this call selects the first row and
  // sets OK's state.
  Search(QString());
}

void TListChoiceDialog::Search(const QString& text) {
  // For a call from code with new text, the nested call filters first and this one then repeats
  // the pass with the same result.
  if (search_->text() != text) search_->setText(text);  // comes back here through textChanged
  QTreeWidgetItem* first = nullptr;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    // An empty text matches every row. Otherwise one searched column containing it is enough, in
    // either case: "usb" keeps a row with "USB Audio".
    bool match = text.isEmpty();
    for (int c : choice_.Searched) match = match || item->text(c).contains(text, Qt::CaseInsensitive);
    item->setHidden(!match);
    if (match && !first) first = item;
  }
  // A row selected earlier may now be hidden; cleared, it can't be taken by OK when nothing
  // matches.
  list_->clearSelection();
  if (first) list_->setCurrentItem(first);
  ok_->setEnabled(first != nullptr);
}

// Escape and closing the window arrive here too, so they also record kListCancel.
void TListChoiceDialog::reject() { Choose(kListCancel); }

// Row indexes count from 0 and end as Accepted; a negative answer ends as Rejected, so callers
// need answer_ to tell those apart.
void TListChoiceDialog::Choose(int answer) {
  answer_ = answer;
  // QDialog::reject would come back here.
  done(answer >= 0 ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace qv

#include "client/room/options/Templates.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <charconv>

#include "client/base/MessageTemplates.h"
#include "client/room/chat/FontBar.h"
#include "client/room/chat/RichEditEx.h"
#include "client/widgets/MsgDlg.h"

namespace client::room {

namespace {

QPointer<MessageTemplateEditor>& TheEditor() {
  static QPointer<MessageTemplateEditor> editor;
  return editor;
}

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

}  // namespace

// ---------------------------------------------------------------- editor

MessageTemplateEditor::MessageTemplateEditor(std::shared_ptr<TMsgEditManager> store, QWidget* parent)
    : QDialog(parent), store_(std::move(store)), model_(store_.get()) {
  setObjectName(QStringLiteral("frmMsgEdit"));
  setWindowTitle(QStringLiteral("编辑"));
  resize(460, 340);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  list_ = new QComboBox(this);
  list_->setObjectName(QStringLiteral("cbbMsgEdit"));
  title_ = new QLineEdit(this);
  title_->setObjectName(QStringLiteral("edtMsgEditname"));
  title_->setMaxLength(TemplateEditorModel::kTitleUnits);
  form->addRow(QStringLiteral("已有内容"), list_);
  form->addRow(QStringLiteral("标题"), title_);
  layout->addLayout(form);
  font_bar_ = new FontBar(this);
  font_bar_->setObjectName(QStringLiteral("frameFont"));
  font_bar_->btnEmotion()->hide();
  layout->addWidget(new QLabel(QStringLiteral("内容"), this));
  layout->addWidget(font_bar_);
  content_ = new RichEditEx(this);
  content_->setObjectName(QStringLiteral("edtContent"));
  content_->SetMaxLength(TemplateEditorModel::kContentUnits);
  layout->addWidget(content_, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  new_ = new QPushButton(QStringLiteral("新建"), this);
  save_ = new QPushButton(QStringLiteral("保存"), this);
  delete_ = new QPushButton(QStringLiteral("删除"), this);
  for (QPushButton* b : {new_, save_, delete_}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  connect(list_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!filling_) SelectEntry(index);
  });
  connect(new_, &QPushButton::clicked, this, [this] { New(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
  connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
  font_bar_->SetOnChangeFont([this](const common::TSysFontStyle& style) { content_->SetInputFont(style); });
}

MessageTemplateEditor* MessageTemplateEditor::Instance() { return TheEditor().data(); }

bool MessageTemplateEditor::ShowMagEditForm(common::TMsgEditType kind, const std::shared_ptr<TMsgEditManager>& store,
                                            const QString& picture_folder) {
  // Over whatever is modal now (a dialog that opened the editor), else the
  // active window.
  QWidget* over = QApplication::activeModalWidget();
  if (over == nullptr) over = QApplication::activeWindow();
  auto& editor = TheEditor();
  if (!editor || editor->store_ != store) {
    delete editor.data();
    editor = new MessageTemplateEditor(store, over);
  } else if (editor->parentWidget() != over) {
    editor->setParent(over, editor->windowFlags());
  }
  editor->content_->SetFilePath(picture_folder);
  editor->OpenKind(kind);
  return editor->exec() == QDialog::Accepted;
}

void MessageTemplateEditor::CloseMagEditForm() {
  delete TheEditor().data();
  TheEditor() = nullptr;
}

void MessageTemplateEditor::OpenKind(common::TMsgEditType kind) {
  model_.Open(kind);
  setWindowTitle(Q(model_.Caption()));
  Fill();
}

void MessageTemplateEditor::Fill() {
  filling_ = true;
  list_->clear();
  for (const auto& title : model_.Titles()) list_->addItem(Q(title));
  list_->setCurrentIndex(model_.Selected());
  filling_ = false;
  ShowFields();
}

void MessageTemplateEditor::ShowFields() {
  const auto& f = model_.fields();
  title_->setText(Q(f.title));
  content_->Clear();
  font_bar_->InitFont(f.font);
  content_->SetInputFont(f.font);
  content_->SetTextEx(Q(f.content));
}

void MessageTemplateEditor::SelectEntry(int index) {
  model_.Select(index);
  ShowFields();
  title_->setFocus();
}

void MessageTemplateEditor::New() {
  model_.New();
  ShowFields();
}

void MessageTemplateEditor::Delete() {
  model_.Delete();
  Fill();
}

void MessageTemplateEditor::Save() {
  TemplateEditorModel::SaveInput in;
  in.title = title_->text().toStdU16String();
  in.plain_content = content_->toPlainText().toStdU16String();
  in.content = content_->GetTextEx().toStdU16String();
  in.font_name = font_bar_->cmbFontName()->currentText().toStdU16String();
  in.font = font_bar_->Font();
  const std::u16string box = model_.Save(in);
  title_->setText(Q(model_.fields().title));
  if (!box.empty()) {
    if (OnMessage) {
      OnMessage(Q(box));
    } else {
      ShowMsgDlg(Q(box), QStringLiteral("信息提示"));
    }
    return;
  }
  filling_ = true;
  list_->clear();
  for (const auto& title : model_.Titles()) list_->addItem(Q(title));
  list_->setCurrentIndex(model_.Selected());
  filling_ = false;
}

void MessageTemplateEditor::enterEvent(QEnterEvent* event) {
  // The pointer coming in while the program is active but the editor is
  // not gives the list the focus.
  if (QApplication::activeWindow() != nullptr && !isActiveWindow()) list_->setFocus();
  QDialog::enterEvent(event);
}

// ---------------------------------------------------------------- quick replies

QuickReplyList::QuickReplyList(std::function<std::shared_ptr<TMsgEditManager>()> templates,
                               std::function<void()> edit, QWidget* parent)
    : QWidget(parent, Qt::Tool), templates_(std::move(templates)), edit_(std::move(edit)) {
  setObjectName(QStringLiteral("frmQuickReply"));
  setWindowTitle(QStringLiteral("快捷回复"));
  resize(220, 200);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("lbMesg"));
  edit_button_ = new QPushButton(QStringLiteral("编辑"), this);
  edit_button_->setObjectName(QStringLiteral("btnEdit"));
  layout->addWidget(list_, 1);
  layout->addWidget(edit_button_, 0, Qt::AlignRight);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { Choose(list_->row(item)); });
  connect(edit_button_, &QPushButton::clicked, this, [this] {
    if (edit_) edit_();
    LoadList();
  });
}

void QuickReplyList::Show(ScreenPoint top_left) {
  LoadList();
  move(top_left.x, top_left.y);
  show();
  raise();
  activateWindow();
}

void QuickReplyList::LoadList() {
  list_->clear();
  ids_.clear();
  const auto store = templates_ ? templates_() : nullptr;
  if (!store) return;
  std::vector<std::u16string> titles, ids;
  store->LoadMsgEditList(titles, ids, common::TMsgEditType::metQuickReply);
  for (size_t i = 0; i < titles.size() && i < ids.size(); ++i) {
    std::string narrow;
    for (char16_t c : ids[i]) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    int32_t id = 0;
    std::from_chars(narrow.data(), narrow.data() + narrow.size(), id);
    ids_.push_back(id);
    list_->addItem(Q(titles[i]));
  }
}

void QuickReplyList::Choose(int row) {
  if (OnSendQuickMsg && row >= 0 && row < static_cast<int>(ids_.size())) {
    common::TMsgEditInfo item;
    const auto store = templates_ ? templates_() : nullptr;
    if (store && store->GetMsgEditItem(ids_[row], item) && !item.MsgEditContent.empty()) {
      OnSendQuickMsg(item.MsgEditContent);
    } else {
      LoadList();
    }
  }
  close();
}

void QuickReplyList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace client::room

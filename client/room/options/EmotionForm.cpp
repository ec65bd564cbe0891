#include "client/room/options/EmotionForm.h"

#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

#include "client/base/DailyLog.h"
#include "client/widgets/HtmlItemView.h"
#include "client/widgets/EscapeShortcut.h"

namespace client::room {

namespace {
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
}  // namespace

EmotionForm::EmotionForm(const std::filesystem::path& folder, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      pages_(EmotionPages::Load(folder, [](const std::string& line) { WriteDailyLog(line); })) {
  setObjectName(QStringLiteral("EmotionForm"));
  setFixedSize(kWidth, kHeight);
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral(
      "#EmotionForm{background:white;border:1px solid #8fa9c8;}"
      "QTabBar::tab{height:20px;padding:0 8px;background:#eef3f9;border:1px solid #c5d3e4;}"
      "QTabBar::tab:selected{background:white;border-bottom-color:white;}"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  groups_ = new QTabBar(this);
  groups_->setObjectName(QStringLiteral("tbcGroup"));
  groups_->setDrawBase(false);
  groups_->setExpanding(false);
  pages_bar_ = new QTabBar(this);
  pages_bar_->setObjectName(QStringLiteral("tbcPage"));
  pages_bar_->setDrawBase(false);
  pages_bar_->setExpanding(false);
  view_ = new HtmlItemView(this);
  view_->setObjectName(QStringLiteral("wbvwxEmotion"));
  view_->ItemWidth = 24;
  view_->ItemHeight = 24;
  view_->SetBackColor(Qt::black);
  view_->OnSelect = [this](int32_t number) { Pick(number); };
  layout->addWidget(groups_);
  layout->addWidget(pages_bar_);
  layout->addWidget(view_, 1);
  filling_ = true;
  for (const std::u16string& tab : pages_.GroupTabs()) groups_->addTab(Q(tab));
  filling_ = false;
  connect(groups_, &QTabBar::currentChanged, this, [this](int) { GroupChanged(); });
  connect(pages_bar_, &QTabBar::currentChanged, this, [this](int) {
    if (!filling_) PageChanged();
  });
  // Esc also when the page has the focus.
  client::OnEscape(this, [this] { hide(); });
  GroupChanged();
}

void EmotionForm::GroupChanged() {
  filling_ = true;
  while (pages_bar_->count() > 0) pages_bar_->removeTab(0);
  for (const EmotionPage& page : pages_.PagesOf(groups_->currentIndex())) pages_bar_->addTab(Q(page.PageName));
  filling_ = false;
  PageChanged();
  pages_bar_->setVisible(pages_.PageRowVisible(groups_->currentIndex()));
}

void EmotionForm::PageChanged() {
  // A group without pages leaves the page shown before.
  if (const auto file = pages_.PageFile(groups_->currentIndex(), std::max(0, pages_bar_->currentIndex())))
    view_->Init(QUrl::fromLocalFile(QString::fromStdString(file->string())).toString());
}

void EmotionForm::Show(EmotionWindow type, ScreenPoint top_left) {
  type_ = type;
  move(top_left.x, top_left.y);
  show();
  raise();
  activateWindow();
}

void EmotionForm::Pick(int32_t number) {
  const auto pick = pages_.Route(groups_->currentIndex(), number, type_, OnCheckUserLevel,
                                 [](const std::filesystem::path& p) {
                                   std::error_code ec;
                                   return std::filesystem::is_regular_file(p, ec);
                                 });
  if (pick.insert_into && OnInsertEmotion)
    OnInsertEmotion(*pick.insert_into, QString::fromStdString(pick.file.string()));
  if (pick.close) hide();
}

void EmotionForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) hide();
  QWidget::changeEvent(event);
}

void EmotionForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace client::room

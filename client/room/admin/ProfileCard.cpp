#include "client/room/admin/ProfileCard.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QStyle>

#include "client/room/admin/DialogParts.h"

namespace client::room::admin {

class ClickLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> clicked;

 protected:
  void mousePressEvent(QMouseEvent*) override {
    if (clicked) clicked();
  }
};

namespace {

constexpr int kWidth = 452;
constexpr int kHeight = 420;

QLabel* Caption(QWidget* parent, const char* text, int x, int y, int w = 56) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(x, y, w, 20);
  return label;
}

// Peer texts: shown as given, never as markup.
QLabel* Value(QWidget* parent, int x, int y, int w) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(x, y, w, 20);
  return label;
}

void Divider(QWidget* parent, int y) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(16, y, kWidth - 32, 2);
}

// A section's ornament, drawn here for want of the skin's picture: a small
// blue diamond at the left and a band that fades out to the right.
void SectionPicture(QWidget* parent, int y) {
  constexpr int kBandHeight = 6;
  const int width = kWidth - 32;
  QPixmap picture(width, kBandHeight);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient band(0, 0, width, 0);
  band.setColorAt(0.0, QColor(0x4a, 0x86, 0xc8, 200));
  band.setColorAt(0.6, QColor(0x9c, 0xc3, 0xea, 140));
  band.setColorAt(1.0, QColor(0xd8, 0xe8, 0xf7, 40));
  p.fillRect(QRect(10, 2, width - 10, 2), band);
  const QPointF diamond[] = {{4, 0}, {8, kBandHeight / 2.0}, {4, kBandHeight}, {0, kBandHeight / 2.0}};
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3a, 0x76, 0xb8));
  p.drawPolygon(diamond, 4);
  p.end();
  auto* label = new QLabel(parent);
  label->setGeometry(16, y, width, kBandHeight);
  label->setPixmap(picture);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPixmap Blank16() {
  QPixmap blank(16, 16);
  blank.fill(Qt::transparent);
  return blank;
}

bool Exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

ProfileCard::ProfileCard(std::filesystem::path face_dir, std::filesystem::path level_dir, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      face_dir_(std::move(face_dir)),
      level_dir_(std::move(level_dir)) {
  setWindowTitle(QStringLiteral("个人资料"));
  setFixedSize(kWidth, kHeight);
  face_ = new QLabel(this);
  face_->setGeometry(24, 16, 51, 53);
  face_->setScaledContents(true);
  Caption(this, "昵称：", 92, 24, 44);
  nick_ = Value(this, 136, 24, 125);
  Caption(this, "账号：", 265, 24, 56);
  id_ = Value(this, 323, 24, 110);
  Caption(this, "等级：", 92, 62, 44);
  level_ = new QLabel(this);
  level_->setGeometry(134, 59, 18, 18);
  auto* consume_caption = Caption(this, "消费星：", 265, 62, 56);
  consume_ = new QLabel(this);
  consume_->setGeometry(319, 59, 18, 18);
  consume_caption->hide();
  consume_->hide();
  Divider(this, 104);
  SectionPicture(this, 111);
  mood_ = Value(this, 112, 123, 293);
  mood_->setFixedHeight(44);
  mood_->setWordWrap(true);
  mood_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SectionPicture(this, 168);
  Divider(this, 173);
  Caption(this, "性别：", 92, 186, 44);
  sex_ = Value(this, 136, 186, 120);
  Caption(this, "年龄：", 265, 186, 44);
  age_ = Value(this, 309, 186, 120);
  Caption(this, "生肖：", 92, 218, 44);
  animal_ = Value(this, 136, 218, 120);
  Caption(this, "星座：", 265, 218, 44);
  constellation_ = Value(this, 309, 218, 120);
  Caption(this, "血型：", 92, 252, 44);
  blood_ = Value(this, 136, 252, 120);
  Caption(this, "生日：", 265, 252, 44);
  birthday_ = Value(this, 309, 252, 140);
  Caption(this, "所在地：", 92, 282, 56);
  location_ = Value(this, 148, 282, 280);
  SectionPicture(this, 304);
  Divider(this, 310);
  copy_ = new ClickLabel(this);
  copy_->setGeometry(92, 332, 16, 16);
  copy_->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16, 16));
  copy_->setToolTip(QStringLiteral("复制"));
  copy_->setCursor(Qt::PointingHandCursor);
  copy_->clicked = [this] { CopyAddress(); };
  ip_ = Value(this, 110, 332, 295);
  ip_->setFixedHeight(45);
  ip_->setWordWrap(true);
  ip_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ip_->setToolTip(QStringLiteral("点击图标复制地理信息"));
}

QLabel* ProfileCard::img8() const {
  return copy_;
}

void ProfileCard::ShowUserInfo(const common::TUserPerfile& profile, uint8_t user_level, uint8_t consume_star) {
  const ProfileCardTexts t = CardTexts(profile);
  setWindowTitle(Q(t.caption));
  nick_->setText(Q(t.nick));
  id_->setText(Q(t.user_id));
  mood_->setText(Q(t.mood));
  sex_->setText(Q(t.sex));
  age_->setText(Q(t.age));
  animal_->setText(Q(t.animal));
  constellation_->setText(Q(t.constellation));
  blood_->setText(Q(t.bloodtype));
  birthday_->setText(Q(t.birthday));
  location_->setText(Q(t.location));

  // Every picture starts empty.
  for (QMovie** movie : {&level_movie_, &consume_movie_}) {
    delete *movie;
    *movie = nullptr;
  }
  face_->clear();
  level_->clear();
  consume_->clear();
  const ProfileCardPictures p =
      CardPictures(face_dir_, level_dir_, profile.FaceIndex, user_level, consume_star, Exists);
  if (p.avatar) face_->setPixmap(QPixmap(QString::fromStdString(p.avatar->string())));
  if (p.level) {
    level_movie_ = new QMovie(QString::fromStdString(p.level->string()), QByteArray(), this);
    level_->setMovie(level_movie_);
    level_movie_->start();
  } else {
    level_->setPixmap(Blank16());
  }
  if (p.consume) {
    consume_movie_ = new QMovie(QString::fromStdString(p.consume->string()), QByteArray(), this);
    consume_->setMovie(consume_movie_);
    consume_movie_->start();
  }
}

void ProfileCard::ShowUserIPInfo(const QString& info) {
  ip_->setText(info);
}

void ProfileCard::CopyAddress() {
  QApplication::clipboard()->setText(ip_->text());
}

void ProfileCard::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool ProfileCard::event(QEvent* event) {
  // Clicking anywhere else dismisses the card.
  if (event->type() == QEvent::WindowDeactivate && isVisible()) hide();
  return QDialog::event(event);
}

}  // namespace client::room::admin

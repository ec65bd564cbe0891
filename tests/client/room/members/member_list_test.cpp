// The member list's Qt side, offscreen: both models under Qt's model tester
// through a long random run, a list fed only by the proxy's signals, and the
// panel's presses, menu, locate, backgrounds, search box, hints and frames.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <map>
#include <vector>

#include "client/room/members/MemberListPanel.h"
#include "client/room/members/MemberModels.h"
#include "client/room/members/MemberPictures.h"
#include "tests/client/room/TestGif.h"
#include "tests/client/room/members/MemberFixtures.h"
#include "tests/client/room/QtTestApp.h"

namespace client::room {
namespace {

using testing::Member;
using testing::ReferenceList;
using testing::ViewIds;
using Ids = std::vector<uint32_t>;

// Ids of a model's rows, read through the model.
Ids ModelIds(const QAbstractItemModel& m) {
  Ids out;
  for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.index(r, 0).data(kMemberIdRole).toUInt());
  return out;
}

// A list kept only from the proxy's signals.
struct SignalFedList {
  Ids ids;
  // The list starts empty, so it has to be connected before the model gets rows. The connections
  // capture `this` without a receiver object and last as long as the model, so the list must stay
  // in place while the model can emit.
  explicit SignalFedList(const QAbstractItemModel& m) {
    auto id_at = [&m](int r) { return m.index(r, 0).data(kMemberIdRole).toUInt(); };
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this, id_at](const QModelIndex&, int first, int last) {
      // Going upwards puts each row at its final index, as the ones before it are already in.
      for (int r = first; r <= last; ++r) ids.insert(ids.begin() + r, id_at(r));
    });
    QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
      // `last` is inclusive, while erase wants the end past it.
      ids.erase(ids.begin() + first, ids.begin() + last + 1);
    });
    QObject::connect(&m, &QAbstractItemModel::rowsMoved,
                     [this](const QModelIndex&, int first, int last, const QModelIndex&, int before) {
                       const Ids moved(ids.begin() + first, ids.begin() + last + 1);
                       ids.erase(ids.begin() + first, ids.begin() + last + 1);
                       // `before` is counted with the moved rows still in the list, so a move down
                       // has to be corrected by their number. Moving row 0 of {a,b,c} before 3
                       // leaves {b,c} and inserts at 3 - 1 = 2. For a move up the value holds as
                       // it is.
                       const int at = before > last ? before - (last - first + 1) : before;
                       ids.insert(ids.begin() + at, moved.begin(), moved.end());
                     });
    // No row signals describe a reset, so the ids are read anew from the model.
    QObject::connect(&m, &QAbstractItemModel::modelReset, [this, &m] { ids = ModelIds(m); });
  }
};

class MemberList : public ::testing::Test {
 protected:
  // Widgets cannot be built without an application object, so each test makes sure of it first.
  void SetUp() override { testing::EnsureApplication(); }
};

TEST_F(MemberList, ModelsStayConsistentThroughARandomRun) {
  MemberStore store;
  MemberListModel model(store);
  MemberViewProxy proxy(model);
  // In Warning mode the testers report through Qt's message output and do not stop the program,
  // which lets the handler below count their findings.
  QAbstractItemModelTester source_tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  QAbstractItemModelTester proxy_tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
  int warnings = 0;
  // Qt takes a plain function pointer as its handler, so the lambda cannot capture `warnings` and
  // reaches it through this static pointer.
  static int* counter = nullptr;
  counter = &warnings;
  const QtMessageHandler old = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
    // Anything above debug level counts, so a Qt warning from elsewhere during the run fails the
    // test too.
    if (type != QtDebugMsg && counter != nullptr) {
      ++*counter;
      std::fprintf(stderr, "%s\n", qPrintable(msg));
    }
  });
  // Connected while the store is still empty, so its empty start matches the proxy.
  SignalFedList fed(proxy);
  testing::RandomRun(store, 20000, [&](int, const ReferenceList& ref, const std::string& where) {
    // Checked first, so that a breach of the model rules is reported before the wrong rows it may
    // lead to.
    ASSERT_EQ(warnings, 0) << where;
    ASSERT_EQ(ModelIds(proxy), ref.View()) << where;
    // Catches a proxy whose rows are right but whose signals are wrong, which reading the model
    // alone would miss.
    ASSERT_EQ(fed.ids, ModelIds(proxy)) << "signal-fed list, " << where;
    // The source model lists all members in arrival order, including those the proxy leaves out.
    ASSERT_EQ(ModelIds(model), ref.Arrival()) << where;
  });
  // The old handler comes back before the pointer is cleared and before `warnings` goes out of
  // scope, so later tests do not write through it.
  qInstallMessageHandler(old);
  counter = nullptr;
}

TEST_F(MemberList, ProxyMapsBothWays) {
  MemberStore store;
  MemberListModel model(store);
  MemberViewProxy proxy(model);
  store.AddUser(Member(1, u"甲", 3, 0));
  store.AddUser(Member(2, u"乙", 3, 4));
  store.AddUser(Member(3, u"丙", 3, 0));
  // Member 2 alone has a manager level, so it sits at row 1 in the source and row 0 in the proxy.
  // The others have no proxy row and must map to an invalid index.
  store.SetTab(MemberStore::kManagers);
  ASSERT_EQ(ModelIds(proxy), (Ids{2}));
  EXPECT_EQ(proxy.mapToSource(proxy.index(0, 0)).row(), 1);
  EXPECT_EQ(proxy.mapFromSource(model.index(1, 0)).row(), 0);
  EXPECT_FALSE(proxy.mapFromSource(model.index(0, 0)).isValid());
}

// A shown panel with members 1..n; member 1 is the own user.
struct Panel {
  MemberListPanel panel;
  std::vector<std::pair<uint32_t, QString>> selected;
  std::vector<std::pair<uint32_t, QString>> menu_items;
  explicit Panel(int n = 8) {
    panel.resize(230, 300);
    panel.SetUserID(1);
    for (int i = 1; i <= n; ++i) {
      // The letters start at B for member 1 and repeat after 26 members, so in larger panels the
      // nick does not identify a member; tests go by id.
      MemberRow r = Member(static_cast<uint32_t>(i), u"成员" + std::u16string(1, char16_t(u'A' + i % 26)));
      // Holds the members back until ShowUsers below, so the panel is filled the way a room's
      // first member list is.
      r.is_show_in_room = true;
      panel.AddUser(r);
    }
    panel.ShowUsers();
    panel.OnSelectUser = [this](uint32_t id, const QString& nick) { selected.emplace_back(id, nick); };
    panel.OnSetMenuItem = [this](uint32_t id, const QString& nick) { menu_items.emplace_back(id, nick); };
    panel.show();
    // Lets the show and layout events run, so that row rectangles and scroll ranges are valid when
    // a test asks for them.
    QApplication::processEvents();
  }
  QWidget* viewport() const { return panel.list()->viewport(); }
  // The point is in viewport coordinates, which is also where Press sends its events. The id needs
  // a row, and one scrolled into view if the press is to hit it.
  QPoint RowPoint(uint32_t id) {
    const int row = panel.proxy().RowOf(id);
    return panel.list()->visualRect(panel.proxy().index(row, 0)).center();
  }
  // `button` is the one that changed and `buttons` are those held down at that moment; a test can
  // set them apart. Both events are delivered synchronously, so the callbacks have run by the time
  // this returns.
  void Press(QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods,
             QEvent::Type type = QEvent::MouseButtonPress) {
    QMouseEvent e(type, at, viewport()->mapToGlobal(at), button, buttons, mods);
    QApplication::sendEvent(viewport(), &e);
    QMouseEvent up(QEvent::MouseButtonRelease, at, viewport()->mapToGlobal(at), button, Qt::NoButton, mods);
    QApplication::sendEvent(viewport(), &up);
  }
};

TEST_F(MemberList, SelectUserOnPlainLeftOrRightPressOnly) {
  const struct {
    const char* name;
    uint32_t on;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers mods;
    QEvent::Type type;
    bool fires;
  } cases[] = {
      {"left", 3, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, QEvent::MouseButtonPress, true},
      {"right", 4, Qt::RightButton, Qt::RightButton, Qt::NoModifier, QEvent::MouseButtonPress, true},
      {"middle", 3, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier, QEvent::MouseButtonPress, false},
      {"left with right held", 3, Qt::LeftButton, Qt::LeftButton | Qt::RightButton, Qt::NoModifier,
       QEvent::MouseButtonPress, false},
      {"ctrl-left", 3, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier, QEvent::MouseButtonPress, false},
      {"shift-right", 3, Qt::RightButton, Qt::RightButton, Qt::ShiftModifier, QEvent::MouseButtonPress, false},
      {"double click", 3, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, QEvent::MouseButtonDblClick, false},
      {"own row", 1, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, QEvent::MouseButtonPress, false},
  };
  // A new panel for each case keeps one case's selection and recorded calls out of the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Panel p;
    p.Press(p.RowPoint(c.on), c.button, c.buttons, c.mods, c.type);
    if (c.fires) {
      ASSERT_EQ(p.selected.size(), 1u);
      EXPECT_EQ(p.selected[0].first, c.on);
      EXPECT_EQ(p.selected[0].second, QString::fromStdU16String(p.panel.store().Find(c.on)->nick_name));
    } else {
      EXPECT_TRUE(p.selected.empty());
    }
  }
  // Below the last row: nothing.
  Panel few(2);
  // Two rows end well above y = 250, so this press hits the empty part of the list.
  few.Press(QPoint(50, 250), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(few.selected.empty());
}

TEST_F(MemberList, MenuOnlyWithASelection) {
  Panel p;
  QMenu menu;
  menu.addAction(QStringLiteral("资料"));
  p.panel.SetPopupMenu(&menu);
  const QPoint at = p.RowPoint(5);
  // Sent without a press before it, so nothing is selected and the panel should neither call
  // OnSetMenuItem nor open the menu.
  QContextMenuEvent none(QContextMenuEvent::Mouse, at, p.viewport()->mapToGlobal(at));
  QApplication::sendEvent(p.viewport(), &none);
  EXPECT_TRUE(p.menu_items.empty());
  EXPECT_FALSE(menu.isVisible());
  // A right press selects the row; its menu follows.
  p.Press(at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QContextMenuEvent on_row(QContextMenuEvent::Mouse, at, p.viewport()->mapToGlobal(at));
  // The event has to return with the menu still open; a menu run in a blocking loop would hold the
  // test here.
  QApplication::sendEvent(p.viewport(), &on_row);
  ASSERT_EQ(p.menu_items.size(), 1u);
  EXPECT_EQ(p.menu_items[0].first, 5u);
  EXPECT_TRUE(menu.isVisible());
  // An open popup would keep hold of the input and could disturb later tests.
  menu.hide();
}

TEST_F(MemberList, LocateSelectsAndScrolls) {
  // Sixty rows are far more than 300 pixels can show, so the last one needs scrolling.
  Panel p(60);
  QScrollBar* bar = p.panel.list()->verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  // Taken from the view, because the last row follows from the sort order and need not be the
  // highest id.
  const uint32_t last = ViewIds(p.panel.store()).back();
  p.panel.LocationUser(last);
  QApplication::processEvents();
  EXPECT_GT(bar->value(), 0);
  const QModelIndex current = p.panel.list()->currentIndex();
  EXPECT_EQ(current.data(kMemberIdRole).toUInt(), last);
  const QRect shown = p.panel.list()->visualRect(current);
  // QRect::bottom() is the last pixel inside the rectangle, so "less than the height" means the
  // row is fully visible, not merely touched.
  EXPECT_TRUE(shown.top() >= 0 && shown.bottom() < p.panel.list()->viewport()->height())
      << shown.y() << "+" << shown.height() << " in " << p.panel.list()->viewport()->height();
  EXPECT_TRUE(p.panel.list()->selectionModel()->isSelected(current));
  // An id without a row changes nothing.
  p.panel.LocationUser(999);
  EXPECT_EQ(p.panel.list()->currentIndex(), current);
  // The locate button finds the own user.
  p.panel.locate_button()->click();
  EXPECT_EQ(p.panel.list()->currentIndex().data(kMemberIdRole).toUInt(), 1u);
}

TEST_F(MemberList, RowBackgroundsInAGrab) {
  Panel p(4);
  // The pixel positions below assume a device pixel ratio of 1, as a grab is scaled by it.
  const QImage shot = p.viewport()->grab().toImage();
  // Right of the pictures and texts: the row background only.
  auto at_row = [&](int row) { return shot.pixelColor(225 - 20, row * member_rules::kRowHeight + 2).rgb() & 0xFFFFFF; };
  EXPECT_EQ(at_row(0), member_rules::kEvenBack);
  EXPECT_EQ(at_row(1), member_rules::kOddBack);
  EXPECT_EQ(at_row(2), member_rules::kEvenBack);
  // Row 1 had the odd background, so the selected colour has to replace the stripe.
  p.panel.LocationUser(ViewIds(p.panel.store())[1]);
  const QImage selected = p.viewport()->grab().toImage();
  EXPECT_EQ(selected.pixelColor(205, member_rules::kRowHeight + 2).rgb() & 0xFFFFFF, member_rules::kSelectedBack);
  // Below the rows: not a row background.
  EXPECT_NE(selected.pixelColor(205, 4 * member_rules::kRowHeight + 5).rgb() & 0xFFFFFF, member_rules::kEvenBack);
}

// Types text as key presses (QTest's key clicks know ASCII only).
void Type(QWidget* w, const QString& text) {
  // A line edit inserts the text of the event and reports it as an edit by the user, which setText
  // does not; the search test relies on that difference. One event is sent per UTF-16 unit, enough
  // for the characters used here.
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

TEST_F(MemberList, TypingSearchesClearingByCodeDoesNot) {
  Panel p(0);
  p.panel.AddUser(Member(10, u"张三"));
  p.panel.AddUser(Member(11, u"李四"));
  p.panel.AddUser(Member(12, u"小张"));
  QLineEdit* box = p.panel.search_box();
  EXPECT_EQ(box->placeholderText(), QStringLiteral("请输入用户ID或昵称"));
  Type(box, QStringLiteral("张"));
  // Both nicks contain the character, and the hits come in arrival order.
  EXPECT_EQ(ViewIds(p.panel.store()), (Ids{10, 12}));
  box->setText(QString());  // by code
  // The box is empty but the search still holds, as a change by code is not typing.
  EXPECT_EQ(ViewIds(p.panel.store()), (Ids{10, 12}));
  // Typed into the emptied box. The first "1" still matches all three ids, the second leaves 11.
  QTest::keyClicks(box, QStringLiteral("11"));
  EXPECT_EQ(ViewIds(p.panel.store()), (Ids{11}));
  // Two presses take "11" to "1" and then to nothing, and the empty text brings back all three
  // members.
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(p.panel.store().view_size(), 3);
  // A tab change ends the search and empties the box.
  Type(box, QStringLiteral("李"));
  p.panel.tabs()->setCurrentIndex(1);
  EXPECT_TRUE(box->text().isEmpty());
  EXPECT_FALSE(p.panel.store().searching());
  EXPECT_EQ(p.panel.store().tab(), 1);
  // DeleteAllUser empties the box by code and the store with it.
  Type(box, QStringLiteral("张"));
  p.panel.DeleteAllUser();
  EXPECT_TRUE(box->text().isEmpty());
  EXPECT_FALSE(p.panel.store().searching());
}

TEST_F(MemberList, CaptionsAndSkinNames) {
  Panel p(5);
  EXPECT_EQ(p.panel.tabs()->tabText(0), QStringLiteral("全部/5"));
  EXPECT_EQ(p.panel.tabs()->tabText(1), QStringLiteral("管理/0"));
  // Manager level 2 raises both figures: the total goes from 5 to 6 and the managers from 0 to 1.
  p.panel.AddUser(Member(40, u"管", 3, 2));
  QApplication::processEvents();  // captions follow once per turn of the loop
  EXPECT_EQ(p.panel.tabs()->tabText(0), QStringLiteral("全部/6"));
  EXPECT_EQ(p.panel.tabs()->tabText(1), QStringLiteral("管理/1"));
  // findChild goes through the whole widget tree by object name, so renaming one of these widgets
  // fails here even if it still works.
  for (const char* name : {"panel_usertop", "edit", "button_Locate", "button_addfriend", "tab_user", "vscrollbar"})
    EXPECT_NE(p.panel.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  int legend = 0;
  p.panel.OnAddFirend = [&] { ++legend; };
  p.panel.add_friend_button()->click();
  EXPECT_EQ(legend, 1);
}

TEST_F(MemberList, HintsByPosition) {
  Panel p(0);
  MemberRow keeper = Member(20, u"守", 2, 1);
  keeper.has_dev = true;
  p.panel.AddUser(keeper);
  // The row's rectangle is asked for next, so the layout has to be finished.
  QApplication::processEvents();
  const QRect row = p.panel.list()->visualRect(p.panel.proxy().index(0, 0));
  // Offsets count from the row's corner. The two hints lie 10 pixels apart, so this also guards
  // the spacing of the pictures.
  EXPECT_EQ(p.panel.HintText(row.topLeft() + QPoint(180, 30)), QStringLiteral("守麦员"));
  EXPECT_EQ(p.panel.HintText(row.topLeft() + QPoint(190, 30)), QStringLiteral("有视频设备"));
  EXPECT_EQ(p.panel.HintText(row.topLeft() + QPoint(100, 30)), QString());
  EXPECT_EQ(p.panel.HintText(QPoint(100, 200)), QString());  // no row
}

// Pictures of a fixed frame count, each a flat colour.
struct FlatPictures final : MemberPictures {
  // Used for every source and index, so all pictures of a row step through the same cycle.
  int frames = 3;
  QImage Picture(member_rules::Source, int, int) const override {
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    return img;
  }
  int FrameCount(member_rules::Source, int) const override { return frames; }
};

TEST_F(MemberList, FramesStepOnVisibleRowsOnly) {
  Panel p(30);  // 300 px high: about six rows visible
  FlatPictures pictures;
  p.panel.LoadImgDraw(&pictures);
  MemberStore& s = p.panel.store();
  // Stepped by hand, without running the event loop, so the panel's own timer cannot add steps
  // between the checks.
  for (int tick = 0; tick < 2; ++tick) p.panel.StepFrames();
  EXPECT_EQ(s.view_at(0).hy_index, 2);
  EXPECT_EQ(s.view_at(29).hy_index, 0);  // below the list
  // With three frames the index runs 0, 1, 2, 3 and back to 0: four steps, one more than there are
  // frames.
  p.panel.StepFrames();
  EXPECT_EQ(s.view_at(0).hy_index, 3);
  p.panel.StepFrames();  // past the last frame: back to 0, nothing drawn
  EXPECT_EQ(s.view_at(0).hy_index, 0);
  EXPECT_TRUE(p.panel.frame_timer().isActive());
  EXPECT_EQ(p.panel.frame_timer().interval(), 200);
}

TEST_F(MemberList, RoomPicturesBySourceIndexAndFrame) {
  QTemporaryDir dir;
  const std::string gif = dir.filePath(QStringLiteral("u_3.gif")).toStdString();
  // The frames are red, green and blue in this order, so the colour tells which one was read.
  ASSERT_TRUE(testing::WriteTestGif(gif, 16, 16, {0xFF0000, 0x00FF00, 0x0000FF}));
  FrameList levels;
  // The file that cannot be loaded must keep its place; otherwise the GIF would move to index 0
  // and every level would show its neighbour's picture.
  levels.AddFile(dir.filePath(QStringLiteral("missing.gif")).toStdString());  // an empty place at 0
  levels.AddFile(gif);
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  const std::vector<QImage> mics = {QImage(), red};
  RoomMemberPictures pictures;
  pictures.SetLists({.user_levels = &levels, .mic_states = &mics});
  using member_rules::Source;
  EXPECT_EQ(pictures.FrameCount(Source::UserLevel, 1), 3);
  // The empty place and an index past the end both give zero frames.
  EXPECT_EQ(pictures.FrameCount(Source::UserLevel, 0), 0);
  EXPECT_EQ(pictures.FrameCount(Source::UserLevel, 7), 0);
  // Frames count from 0, so frame 2 is the blue one.
  EXPECT_EQ(pictures.Picture(Source::UserLevel, 1, 2).pixelColor(8, 8), QColor(Qt::blue));
  EXPECT_EQ(pictures.Picture(Source::MicState, 1, 0).pixelColor(8, 8), QColor(Qt::red));
  // The list has two entries, so index 2 is just past its end and must give a null image.
  EXPECT_TRUE(pictures.Picture(Source::MicState, 2, 0).isNull());
  // A still picture counts as one frame.
  EXPECT_EQ(pictures.FrameCount(Source::MicState, 1), 1);
  EXPECT_TRUE(pictures.Picture(Source::OnlineState, 1, 0).isNull());  // no list
  EXPECT_TRUE(pictures.Picture(Source::Avatar, 5, 0).isNull());       // no caches
  // Caches made by the resource loading, read at each use.
  ResourcePictures caches;
  // Set while still empty: the PNG made below must show up without a second SetCaches call.
  pictures.SetCaches(&caches);
  EXPECT_TRUE(pictures.Picture(Source::Seal, 5, 0).isNull());
  QImage seal(45, 22, QImage::Format_ARGB32);
  seal.fill(Qt::green);
  ASSERT_TRUE(seal.save(dir.filePath(QStringLiteral("5.png"))));
  // One folder serves as both arguments, so 5.png answers for the seal and the avatar of id 5.
  caches.MakePngCaches(dir.path().toStdString(), dir.path().toStdString());
  EXPECT_EQ(pictures.Picture(Source::Seal, 5, 0).pixelColor(4, 4), QColor(Qt::green));
  EXPECT_EQ(pictures.Picture(Source::Avatar, 5, 0).size(), QSize(45, 22));
  caches.Release();
  // After the release the lookup gives a null image again, so no copy was kept from the earlier
  // reads.
  EXPECT_TRUE(pictures.Picture(Source::Seal, 5, 0).isNull());
}

}  // namespace
}  // namespace client::room

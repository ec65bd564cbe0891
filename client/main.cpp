// The client program: the start-up block over the shell's pieces. The hall
// is made first, then the login window is shown; after a login the hall is
// shown and the message loop runs until the hall closes. SIGTERM and SIGINT
// end the program as the tray's "退出" does: out of the room, logged out.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <exception>
#include <iostream>
#include <memory>

#include "client/widgets/CompositionPacer.h"
#include "client/base/DailyLog.h"
#include "client/room/chat/ChatPageSetup.h"
#include "client/room/HallRoomWindowPort.h"
#include "client/room/options/Templates.h"
#include "client/shell/HallBrowser.h"
#include "engine/html/SiteHosts.h"
#include "client/shell/ClientApplication.h"
#include "client/shell/DataModule.h"
#include "client/shell/GlobalSetting.h"
#include "client/shell/HallWindow.h"
#include "client/shell/InstanceRegistry.h"
#include "client/shell/LoginForm.h"
#include "client/shell/LoginWindow.h"
#include "client/shell/QQBindDialog.h"
#include "client/shell/RegistrationDialog.h"
#include "client/shell/StartUp.h"
#include "client/shell/UpdaterLaunch.h"
#include "client/widgets/MsgDlg.h"
#include "client/widgets/ResourcePictures.h"
#include "client/widgets/SceneGraphChoice.h"
#include "common/Endpoints.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/qt/QtDispatcher.h"

namespace {

int g_signal_pipe[2] = {-1, -1};

void on_signal(int) {
  const char byte = 1;
  // Nothing else is safe here; the event loop does the rest.
  [[maybe_unused]] const auto n = ::write(g_signal_pipe[1], &byte, 1);
}

void install_signal_pipe() {
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

QString q(const std::u16string& t) { return QString::fromStdU16String(t); }

}  // namespace

int main(int argc, char** argv) {
  // Unit initialisations: the log folder only.
  client::MakeLogFolder(platform::program_folder());
  install_signal_pipe();
  // Before the application object: the chat views' scheme, and one renderer
  // process for all the chat views of the one origin.
  client::room::registerChatViewScheme();
  client::room::AddChromiumFlag("--process-per-site");

  // Declared in the order they are made, so they go in reverse.
  std::unique_ptr<client::ClientApplication> app;
  std::unique_ptr<platform::qt::QtDispatcher> dispatcher;
  std::unique_ptr<client::TAppCtrl> registry;
  // Shared with the global settings, which free its pictures at ReleaseRes.
  auto resource_pictures = std::make_shared<client::ResourcePictures>();
  std::unique_ptr<client::TGlobalSetting> settings;
  std::unique_ptr<client::TgDataModule> data_module;
  // Outlives the hall, whose leaving calls it; the window itself is the hall's.
  std::unique_ptr<client::room::HallRoomWindowPort> room_port;
  std::unique_ptr<client::HallWindow> hall;
  std::unique_ptr<client::LoginWindow> login;
  std::unique_ptr<QSocketNotifier> signal_notifier;
  const QString title = QStringLiteral("Ovra直播");

  const bool trace = platform::settings()->boolean("Debug", "TraceStartup");
  client::StartUpSteps steps;
  steps.init_application = [&] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app = std::make_unique<client::ClientApplication>(argc, argv);
    // Before the first browser view: where GL is drawn by the CPU, the views
    // draw with the software scene graph.
    client::ChooseSceneGraph();
    app->setApplicationName(title);
    app->setApplicationDisplayName(title);
    dispatcher = std::make_unique<platform::qt::QtDispatcher>();
    client::InstallFontSubstitutions();
    if (g_signal_pipe[0] >= 0) {
      signal_notifier = std::make_unique<QSocketNotifier>(g_signal_pipe[0], QSocketNotifier::Read);
      QObject::connect(signal_notifier.get(), &QSocketNotifier::activated, [&] {
        char drain[16];
        while (::read(g_signal_pipe[0], drain, sizeof drain) > 0) {
        }
        if (login && login->isVisible()) {
          login->reject();
        } else if (hall) {
          hall->Quit();
        }
      });
    }
  };
  steps.create_registry = [&] {
    registry = std::make_unique<client::TAppCtrl>(client::InstanceRegistryName(title.toStdU16String()));
  };
  steps.create_global_setting = [&] {
    if (!settings) settings = std::make_unique<client::TGlobalSetting>(registry->GetMutex());
    settings->SetResourcePictures(resource_pictures);
  };
  steps.create_data_module = [&] { data_module = std::make_unique<client::TgDataModule>(*settings); };
  steps.create_hall = [&] {
    client::HallWindowOptions options;
    options.settings = settings.get();
    options.data_module = data_module.get();
    options.registry = registry.get();
    // The settings dialog's "编辑" buttons: the program's template editor.
    client::TGlobalSetting* templates_of = settings.get();
    options.edit_templates = [templates_of](common::TMsgEditType kind) {
      client::room::MessageTemplateEditor::ShowMagEditForm(kind, templates_of->gMsgEditManager);
    };
    hall = std::make_unique<client::HallWindow>(std::move(options));
    // The hall window holds the browser views and the room.
    new client::CompositionPacer(hall.get());
    // The room window comes at the first room entry; its chat pages show the
    // pictures of the folders the engine's formatter uses.
    room_port = std::make_unique<client::room::HallRoomWindowPort>(
        hall->room_page(), hall.get(), &hall->engine(),
        [&](platform::WindowHandle h) {
          settings->SetRoomWindow(h);
          // Only the panel's liveness is read by the effect: the room's handle serves.
          settings->SetRoomChatPanel(h);
        });
    room_port->set_levels(&settings->gUserLevelManager);
    room_port->SetRights(&settings->gAuthorityManager);
    room_port->SetPictures(resource_pictures.get());
    room_port->SetMemberPictureLists({&data_module->FUserGroupGifList(), &data_module->FConsumeLevelGifList(),
                                      &data_module->FMngLevelGiftList(), &data_module->FSpecialLevelGiftList(),
                                      &data_module->FWeekStarGifList(), &data_module->psMicState(),
                                      &data_module->psOnline(), &data_module->psCanSay()});
    client::TGlobalSetting* global = settings.get();
    client::HallWindow* hall_window = hall.get();
    room_port->SetChatSetup({QString::fromStdString((settings->FEmotionPath / "").string()),
                             [global] { return global->gFilterStrList; }, &settings->gUserConfigManager,
                             [hall_window] { return hall_window->handle(); }});
    room_port->set_gift_folder(settings->FGiftPath);
    room_port->set_level_folder(settings->FLevelPath);
    room_port->SetGiftSetup({[global] { return global->gGiftManager; }, [global] { return global->gAppManager; },
                             [global] { return global->gClientConfig; }, client::ShellProfile(), settings->FFirePath,
                             settings->SlideMsgId(), [global](int32_t l) { global->SendSlideMsg(l); }});
    room_port->SetAdminSetup(client::room::AdminSetupFrom(*global));
    client::room::OptionSetup option_setup;
    option_setup.templates = [global] { return global->gMsgEditManager; };
    option_setup.seals = [global] { return global->gSealManager; };
    option_setup.lecture_info = [global](uint32_t user_id) { return global->GetLectureInfo(user_id); };
    option_setup.mic_folder = settings->FMicPath;
    option_setup.open_external = [](const std::u16string& address) { client::OpenExternal(QString::fromStdU16String(address)); };
    room_port->SetOptionSetup(std::move(option_setup));
    hall->rooms().SetRoomWindow(room_port.get());
    client::room::SetChatPicturePolicy(
        {{settings->FLevelPath, settings->FTipImgPath, settings->FGiftPath, settings->FSealPath, settings->FEmotionPath},
         html::SiteHostsFromSettings()});
  };
  steps.start_updater = [] {
    // The updater beside the running program checks the update list.
    const std::string self = platform::process_executable(::getpid());
    if (!self.empty()) client::RunUpdater(u"Ovra直播升级", self, common::GetWebURL(40));
  };
  steps.show_login = [&] {
    const auto s = platform::settings();
    client::LoginWindowOptions options;
    options.config = &settings->gUserConfigManager;
    options.close_picture = QString::fromStdString((settings->FTipImgPath / "close.bmp").string());
    const QString qq_redirect = QString::fromStdString(s->string("Login", "QQRedirectUrl"));
    const QString qq_address = q(client::QQAuthorizeAddress(platform::from_utf8(s->string("Login", "QQAuthorizeUrl")),
                                                            platform::from_utf8(s->string("Login", "QQAppId")),
                                                            qq_redirect.toStdU16String()));
    options.qq_authorize = qq_address;
    options.registration_page = q(common::GetWebURL(8));
    options.forgot_page = q(common::GetWebURL(9));
    login = std::make_unique<client::LoginWindow>(hall->login(), std::move(options));
    // The QQ dialog is made once and belongs to the login window.
    client::QQBindDialog* qq = nullptr;
    client::LoginWindow* window = login.get();
    const QString registration = q(common::GetWebURL(8));
    login->SetDialogs(
        [window, qq, qq_address, qq_redirect]() mutable -> std::optional<client::TUserInfo> {
          if (!qq) qq = new client::QQBindDialog(qq_address, qq_redirect, window);
          if (qq->exec() != QDialog::Accepted) return std::nullopt;
          return qq->UserInfo();
        },
        [window, registration]() -> std::optional<std::pair<QString, QString>> {
          client::RegistrationDialog dialog(registration, window);
          std::optional<std::pair<QString, QString>> made;
          dialog.SetUserInfo = [&](const QString& id, const QString& pwd) { made.emplace(id, pwd); };
          dialog.exec();
          return made;
        });
    hall->SetLoginWindow(login.get());
    if (trace) {
      // The first turn of the dialog's loop, right after it is shown.
      QTimer::singleShot(0, login.get(), [] { client::TraceMark(&std::cerr, "login-window-shown"); });
    }
    return login->exec() == QDialog::Accepted ? client::kModalOk : client::kModalCancel;
  };
  steps.run_message_loop = [&] {
    hall->ShowHall();
    return app->exec();
  };
  steps.close_registry = [&] {
    if (!registry) return;
    registry->Close();
    registry.reset();
  };

  int rc = 1;
  try {
    rc = client::StartUp(steps, trace ? &std::cerr : nullptr);
  } catch (const std::exception& e) {
    client::WriteDailyLog(std::string("start-up failed: ") + e.what());
    std::cerr << "start-up failed: " << e.what() << std::endl;
  } catch (...) {
    client::WriteDailyLog("start-up failed");
  }
  // The windows go before what they use: the hall logs out and lets the
  // engine go, then the settings and the data module.
  login.reset();
  client::room::MessageTemplateEditor::CloseMagEditForm();
  hall.reset();
  data_module.reset();
  settings.reset();
  signal_notifier.reset();
  return rc;
}

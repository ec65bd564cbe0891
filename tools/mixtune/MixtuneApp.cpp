/*
 * Guards the start with the launch token, then chooses the mixers and the settings file and runs
 * the dialog on a MixtuneCore built from them. A refused start returns before mixers or settings
 * are touched.
 */
#include "tools/mixtune/MixtuneApp.h"

#include <QMessageBox>
#include <memory>

#include "client/widgets/MsgDlg.h"
#include "platform/Folders.h"
#include "tools/mixtune/AlsaMixerDevices.h"
#include "tools/mixtune/LaunchToken.h"
#include "tools/mixtune/MixtuneCore.h"
#include "tools/mixtune/MixtuneDialog.h"
#include "tools/mixtune/MixtuneIni.h"

namespace mixtune {

int RunMixtune(const std::vector<std::string>& argv, const MixtuneRun& run) {
  client::InstallFontSubstitutions();
  if (!HasLaunchToken(argv)) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Mixtune"), QString::fromUtf8(kRefusal), QMessageBox::Ok);
    box.setWindowIcon(MixtuneIcon());
    box.exec();
    return 1;
  }
  // The core keeps a reference to the mixers, so their owner is declared before it and destroyed
  // after it.
  std::unique_ptr<MixerDevices> own;
  MixerDevices* devices = run.devices;
  if (devices == nullptr) {
    own = std::make_unique<AlsaMixerDevices>();
    devices = own.get();
  }
  const std::filesystem::path ini = run.ini_file.empty() ? platform::program_folder() / kIniFileName : run.ini_file;
  MixtuneCore core(*devices, ini);
  // Must come before the dialog is built, because its constructor can already apply the stored
  // mode and write the settings file.
  core.SetIniWriteHook(run.before_ini_rename);
  MixtuneDialog dialog(core);
  dialog.exec();
  return 0;
}

}  // namespace mixtune

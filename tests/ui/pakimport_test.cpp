// The archive import with the real window: its details form in the import view, and a close
// request that comes while it runs.
#include <gmock/gmock.h>

#include <QTest>
#include <QTimer>

#include "formats/Pak.h"
#include "platform/vcl/Classes.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/A3kPAKFileInfoForm.h"
#include "ui/DropTarget.h"
#include "volumes/a3kfsfunctions.h"

TEST_F(MainWindowTest, ArchiveImportAsksThroughTheDetailsForm) {
  Start();
  const std::string vol = testsupport::Pad16("SHOWN");
  std::string path = disk.Dir() / "shown.a3k";
  {
    // The inner block ends the writer's life before the import opens the same path.
    TzulPak pak(path, true);
    BeginVolumeArchive(pak, "\r\nMy caf\xE9 volume\r\n");
    vcl::TMemoryStream data;
    data.WriteBuffer("wave", 4);
    pak.AddFile(data, vol + "\\SMPL\\" + testsupport::Pad16("W"), 1, 1, 0);
    pak.Destroy();
  }
  // Queued first, because this handler runs while ImportPakArchive waits in the modal form.
  dialogs.ExpectModal([](QDialog& form) {
    auto& details = dynamic_cast<TA3kPAKDetailsForm&>(form);
    EXPECT_TRUE(details.A3kPAKDetailsMemo->isReadOnly());
    EXPECT_EQ(details.btnOkay->text().toStdString(), "&Import");
    // The archive's single byte E9 must arrive as the UTF-8 pair C3 A9, and each CR LF as one
    // newline.
    EXPECT_EQ(details.A3kPAKDetailsMemo->toPlainText(), QString::fromUtf8("\nMy caf\xC3\xA9 volume\n"));
    return static_cast<int>(vcl::mrOk);
  });
  EXPECT_TRUE(ImportPakArchive(path));
  // The file lands in the partition under its padded names.
  EXPECT_EQ(testsupport::GetA3kFile("0:5:0\\" + vol + "\\SMPL\\" + testsupport::Pad16("W")), "wave");
  EXPECT_EQ(ActivityForm, nullptr);
}

// A close request that comes while a dropped archive is imported (the import lets messages
// through between its entries) waits for the end of the batch and is answered then, also
// past a box that the rescan after the batch shows.
TEST_F(MainWindowTest, CloseRequestDuringAnArchiveDropIsAnsweredAfterTheBatch) {
  TBrimvaleMain& w = Start();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(testsupport::MakeVolume("0:5:0", testsupport::Pad16("OTHER")));
  ASSERT_TRUE(testsupport::PutA3kFile("0:5:0\\" + testsupport::Pad16("OTHER") + "\\PROG\\" + testsupport::Pad16("CUT"),
                                      "cut"));
  const std::string vol = testsupport::Pad16("LONG");
  const std::string path = disk.Dir() / "long.a3k";
  {
    TzulPak pak(path, true);
    BeginVolumeArchive(pak, "\r\nmany entries\r\n");
    for (int i = 0; i < 20; ++i) {
      vcl::TMemoryStream data;
      data.WriteBuffer("wave", 4);
      pak.AddFile(data, vol + "\\SMPL\\" + testsupport::Pad16("W" + std::to_string(i)), 1, 1, 0);
    }
    pak.Destroy();
  }
  bool requested = false, during = false, closed = true;
  dialogs.ExpectModal([&](QDialog&) {
    QTimer::singleShot(0, &w, [&] {
      requested = true;
      during = VolumeOperationRunning();
      closed = w.close();
    });
    return static_cast<int>(vcl::mrOk);
  });
  // The rescan's listings tell of the damaged program; under the first of their boxes the
  // posted close request would run if the batch no longer held the window.
  dialogs.ExpectPumping(vcl::BoxKind::Application, "Fatal Error", "Could not open Valid Program File - end of file",
                        vcl::IDOK);
  dialogs.Expect(vcl::BoxKind::Application, "Fatal Error", "Can't Open Program File", vcl::IDOK);
  dialogs.Expect(vcl::BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit?", vcl::IDNO);
  TWMDropFiles message{ole::MakeDropHandle({path})};
  w.WMDropFiles(message);

  ASSERT_TRUE(requested) << "the request came while the import let messages through";
  EXPECT_TRUE(during);
  EXPECT_FALSE(closed);
  EXPECT_THAT(w.LogLines(), ::testing::Contains("Successfully imported 1 out of 1 file(s)."));
  EXPECT_FALSE(dialogs.Done()) << "not asked during the batch";
  EXPECT_EQ(testsupport::GetA3kFile("0:5:0\\" + vol + "\\SMPL\\" + testsupport::Pad16("W19")), "wave");

  QCoreApplication::processEvents();
  EXPECT_TRUE(dialogs.Done()) << "asked once the batch had ended";
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.VolumeList) << "answered No: the driver stays";
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.Boxes().size(), 3u) << "asked once, after the rescan's two boxes";
}

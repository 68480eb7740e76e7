// The archive import with the real window: its details form in the import view.
#include <gmock/gmock.h>

#include "formats/Pak.h"
#include "platform/vcl/Classes.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/A3kPAKFileInfoForm.h"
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

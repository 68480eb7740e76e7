// The unfinished sample editor: a waveform view, a toolbar, tool buttons and a panel of
// parameter controls, none of them connected to sample data. Loads one waveform object from
// a fixed path when it is made and reports the object size of its header.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "disk/A3kSMPLClass.h"

#include "platform/vcl/Controls.h"

class TAdvSplitter;
class TDataView;
class TzSlideBar;
class TzKnob;
class TzDblKnob;

class TSampleEditForm : public QWidget {
  Q_OBJECT
 public:
  // The waveform the editor loads, on the first partition of the first disk.
  static constexpr const char* SamplePath = "0:5:0\\01_ClassicBreaks\\SMPL\\SMP 014231    -L";

  explicit TSampleEditForm(QWidget* owner = nullptr);
  ~TSampleEditForm() override;

  void FormCreate(QObject* Sender);
  void FormCloseQuery(QObject* Sender, bool& CanClose);
  void SEFCopyPageClick(QObject* Sender);
  void SEFPastePageClick(QObject* Sender);
  void SEFRescanSCSIClick(QObject* Sender);
  void SEFExternalEditorClick(QObject* Sender);
  void SaveEditBtnClick(QObject* Sender);
  void AbortEditBtnClick(QObject* Sender);
  // Has the signature of the view's data event; does nothing, and nothing binds it.
  void SampleDataViewNeedData(vcl::TObject* Sender, float*& DataL, float*& DataR, int32_t& TotalSize);

  TA3kSMPL* Sample() const { return A3kSample.get(); }

  QToolBar* ToolBar1;
  QToolButton* SpeedButton1;
  QToolButton* SEFCopyPage;
  QToolButton* SEFPastePage;
  QToolButton* SpeedButton2;
  QToolButton* SEFRescanSCSI;
  QToolButton* MVButtonSpacer1;
  QToolButton* SEFExternalEditor;
  QWidget* Panel1;
  QWidget* Panel3;
  QWidget* Panel4;
  TDataView* DataView1;
  TAdvSplitter* AdvSplitter1;
  QWidget* Panel2;
  QScrollArea* ScrollBox1;
  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QGroupBox* GroupBox3;
  QGroupBox* GroupBox4;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  QCheckBox* CheckBox5;
  QWidget* Panel5;
  QPushButton* Button1;
  QPushButton* Button2;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ShowFeatureMissing();
  QToolButton* SpeedButton(QWidget* parent, const char* name, int group, bool down = false);
  TzSlideBar* Slider(QWidget* parent, const char* name, Qt::Orientation o, int min, int max);
  TzKnob* Knob(QWidget* parent, const char* name, int min, int max);

  std::unique_ptr<TA3kSMPL> A3kSample;
  // Speed buttons act as a group per parent and group index, as the class library groups them.
  std::map<std::pair<QWidget*, int>, QButtonGroup*> Groups;
};

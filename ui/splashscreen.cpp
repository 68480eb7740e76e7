#include "ui/splashscreen.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/TextFit.h"
#include "platform/widgets/CreditScroll.h"
#include "ui/BrimvaleSettings.h"
#include "ui/UrlLabel.h"

TSplash* Splash = nullptr;

namespace {

QLabel* StaticLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  return l;
}

// The caption carries a descriptive prefix, so the bare address is stored separately in URL.
TUrlLabel* Link(QWidget* parent, const char* name, const std::string& caption, const std::string& url, int x, int y,
                int w, int h) {
  auto* l = new TUrlLabel(parent);
  l->setObjectName(name);
  l->SetCaption(caption);
  l->URL = url;
  l->setGeometry(x, y, w, h);
  return l;
}

}  // namespace

TSplash::TSplash(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName("Splash");
  setWindowTitle("About Brimvale.");
  // No layout manages the children, so they must fit these numbers: the scroller ends at x = 142 +
  // 225 = 367, Label2 at y = 304 + 13 = 317.
  setFixedSize(381, 329);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  QFont f = font();
  // Sized in pixels, like the geometry, so the text does not outgrow its label on a high-DPI
  // screen.
  f.setPixelSize(11);
  setFont(f);

  Image1 = StaticLabel(this, "Image1", "", 10, 8, 121, 177);
  Image1->setPixmap(QPixmap(":/brimvale/product.png"));
  ProgName = StaticLabel(this, "ProgName", "Brimvale PC Edition", 162, 15, 185, 26);
  QFont arial("Arial");
  arial.setStyleHint(QFont::SansSerif);
  arial.setPixelSize(19);
  ProgName->setFont(arial);
  StaticText1 = StaticLabel(this, "StaticText1", "Disk Management Software ", 185, 40, 138, 17);
  StaticText2 = StaticLabel(this, "StaticText2", "for your Yamaha A3000 Professional Sampler.", 145, 56, 219, 17);

  zcCreditScroll1 = new TzcCreditScroll(this);
  zcCreditScroll1->setObjectName("zcCreditScroll1");
  zcCreditScroll1->setGeometry(142, 80, 225, 129);
  zcCreditScroll1->SetLines({"Brimvale", "", "Thanks to everyone who", "lent us their A3000,", "their disks and their ears,",
                             "and to the testers who", "trusted us with years", "of sample libraries.", "",
                             "Brimvale is made in", "spare evenings.", "If it saves you time,", "please support",
                             "independent developers!"});
  zcCreditScroll1->SetFontColor(Qt::red);
  zcCreditScroll1->SetInterval(150);
  zcCreditScroll1->SetActive(true);

  VersionLabel = StaticLabel(this, "VersionLabel", "Version 1.0.3", 17, 192, 107, 20);
  QFont bold = font();
  bold.setBold(true);
  bold.setPixelSize(16);
  VersionLabel->setFont(bold);
  QPalette navy = VersionLabel->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  VersionLabel->setPalette(navy);

  UrlLabel2 = Link(this, "UrlLabel2", "Brimvale - " + BrimvaleSettings::ProductPage(), BrimvaleSettings::ProductPage(),
                   50, 224, 277, 13);
  UrlLabel1 = Link(this, "UrlLabel1", "Free Samples - " + BrimvaleSettings::SampleArchive(),
                   BrimvaleSettings::SampleArchive(), 71, 248, 235, 13);
  UrlLabel3 = Link(this, "UrlLabel3", "Free Yamaha A3000 Support - " + BrimvaleSettings::CommunitySite(),
                   BrimvaleSettings::CommunitySite(), 47, 272, 282, 13);
  Label2 = StaticLabel(this, "Label2", "Please Support Independent Developers!  ", 88, 304, 201, 13);
  vcl::FitTexts(this);
  // The children must all exist by now; a child widget added after its parent is shown stays
  // hidden until shown itself.
  show();
}

void TSplash::showEvent(QShowEvent* event) {
  vcl::PlaceForm(this, vcl::poScreenCenter);
  QWidget::showEvent(event);
}

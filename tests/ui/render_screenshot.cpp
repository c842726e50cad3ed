// Renders the main window at an attachment stop (a JPEG preview on display) into a PNG,
// under whatever Qt platform is set (offscreen in scripts). Not a test: run it by hand
//   QT_QPA_PLATFORM=offscreen build/tests/ui/vantrel_ui_screenshot docs/main-window.png
#include <cstdio>

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include "application_class.h"
#include "mail_fixture.h"
#include "ui_test_support.h"

namespace {

// A landscape of sorts: sky, sun, hills.
QByteArray SampleJpeg() {
  QImage image(1280, 1024, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 700);
  sky.setColorAt(0, QColor(70, 130, 200));
  sky.setColorAt(1, QColor(200, 225, 245));
  painter.fillRect(image.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 210, 60));
  painter.drawEllipse(QPoint(960, 240), 110, 110);
  painter.setBrush(QColor(60, 140, 70));
  painter.drawEllipse(QRect(-300, 600, 1100, 800));
  painter.setBrush(QColor(40, 110, 55));
  painter.drawEllipse(QRect(450, 680, 1200, 700));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 85);
  return bytes;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output.png\n", argv[0]);
    return 2;
  }
  QApplication platform(argc, argv);
  // Absolute now: the scratch folder becomes the working directory.
  const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();

  vantrel::testing::ScratchFolder scratch;
  vantrel::testing::ScriptedDialogs dialogs;
  scratch.Write("Info.txt", "");
  scratch.Write("Inbox", vantrel::testing::MailWithAttachments(
                             {{"holiday.jpg", "image/jpeg", SampleJpeg()}}, "Holiday pictures"));
  dialogs.files.push_back(scratch.Path("Inbox"));
  dialogs.answers.push_back(vantrel::kit::MessageBoxAnswer::Yes);

  vantrel::ApplicationOptions options;
  options.form.programDirectory = scratch.Dir();
  vantrel::ApplicationClass program(options);
  bool saved = false;
  QTimer::singleShot(0, [&] {
    vantrel::Form1* form = program.MainForm();
    if (form == nullptr || !form->Exists()) return;
    saved = form->Widget()->grab().save(output, "PNG");
    form->RequestClose();
  });
  program.Drive();
  if (!saved) std::fprintf(stderr, "could not render %s\n", argv[1]);
  return saved ? 0 : 1;
}

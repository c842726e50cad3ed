// The main window resized: the fields on the left keep their size, the preview on the right
// takes what room is left, with its size controls below it. Below the run's height the lower
// part of the left side ("What to do" and what is below it) moves up into the room above it
// first, so that the smallest size fits the smallest screens.
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "form1.h"

namespace vantrel {

namespace {

constexpr int kSmallestWidth = 780;
constexpr int kMarginBelow = 4;
constexpr int kGapKept = 2;

enum class Anchor { Left, Preview, PreviewCentre, BelowPreview, Fixed };

Anchor AnchorOf(Control control) {
  switch (control) {
    case Control::groupb_1:
    case Control::pictb_1:
      return Anchor::Preview;
    case Control::pictbttn_Timer:
    case Control::label_NoImage:
      return Anchor::PreviewCentre;
    case Control::groupb_Resize:
    case Control::cb_Resize:
    case Control::slider:
    case Control::label_Smaller:
    case Control::label_Larger:
      return Anchor::BelowPreview;
    case Control::toolb:
      return Anchor::Fixed;
    default:
      return Anchor::Left;
  }
}

}  // namespace

void Form1::RememberRunLayout() {
  QWidget* surface = Widget();
  if (surface == nullptr) return;
  baseSize_ = surface->size();
  baseGeometry_.clear();
  int leftBottom = 0;
  for (int i = 0; i < kControlCount; ++i) {
    const auto control = static_cast<Control>(i);
    const QRect geometry = ControlFor(control)->Geometry();
    baseGeometry_.emplace_back(control, geometry);
    if (AnchorOf(control) == Anchor::Left) leftBottom = std::max(leftBottom, geometry.bottom());
  }
  lowerLeftTop_ = groupb_WhatToDo->Geometry().top();
  lowerLeftRise_ = std::max(0, lowerLeftTop_ - label_Included->Geometry().bottom() - 1 - kGapKept);
  smallestSize_ =
      QSize(std::min(kSmallestWidth, baseSize_.width()),
            std::min(baseSize_.height(), leftBottom + 1 - lowerLeftRise_ + kMarginBelow));
  surface->setMinimumSize(smallestSize_);
  surface->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void Form1::LayOut() {
  QWidget* surface = Widget();
  if (surface == nullptr || baseGeometry_.empty()) return;
  const int dx = surface->width() - baseSize_.width();
  const int dy = surface->height() - baseSize_.height();
  const int rise = std::clamp(dy, -lowerLeftRise_, 0);
  for (const auto& [control, base] : baseGeometry_) {
    QRect at = base;
    switch (AnchorOf(control)) {
      case Anchor::Left:
        if (base.top() >= lowerLeftTop_) at.translate(0, rise);
        break;
      // Taller than at the run's start the preview stays as high: the progress line below
      // "What to do" reaches under it.
      case Anchor::Preview:
        at.setWidth(std::max(1, at.width() + dx));
        at.setHeight(std::max(1, at.height() + std::min(dy, 0)));
        break;
      case Anchor::PreviewCentre:
        at.translate(dx / 2, std::min(dy, 0) / 2);
        break;
      case Anchor::BelowPreview:
        // Under the middle of a wider preview; as it narrows, where it was.
        at.translate(std::max(0, dx / 2), std::min(dy, 0));
        break;
      case Anchor::Fixed:
        break;
    }
    if (QWidget* widget = ControlFor(control)->Widget()) widget->setGeometry(at);
  }
  // The picture is fitted into its box again, from the image as decoded.
  if (!shownPicture_.isNull()) pictb_1->SetImage(shownPicture_);
}

void Form1::FitInto(const QRect& available) {
  QWidget* surface = Widget();
  if (surface == nullptr) return;
  const QSize frame = surface->frameGeometry().size() - surface->size();
  const QSize room = available.size() - frame;
  const QSize wanted(std::clamp(surface->width(), smallestSize_.width(),
                                std::max(smallestSize_.width(), room.width())),
                     std::clamp(surface->height(), smallestSize_.height(),
                                std::max(smallestSize_.height(), room.height())));
  if (wanted != surface->size()) surface->resize(wanted);
  LayOut();
}

void Form1::FitOnScreen() {
  QWidget* surface = Widget();
  if (surface == nullptr) return;
  QScreen* screen =
      surface->screen() != nullptr ? surface->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) FitInto(screen->availableGeometry());
  CentreOnWorkArea();
}

}  // namespace vantrel

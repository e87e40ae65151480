#pragma once

#include "pointer.h"
#include "state/fakeplatformui.h"

#include "canvas/canvascontentarea.h"
#include "canvas/canvasview.h"
#include "theme/thememanager.h"

#include <gtest/gtest.h>

// A shown canvas at 100 % over a project with one visible item, no overlays and no texts,
// so that view points are content points offset by nothing.
struct CanvasFixture : ::testing::Test {
  FakePlatformUi ui;
  AppState state{ui};
  CanvasView canvas{state, ThemeManager::shared()};

  CanvasFixture() {
    state.editProject([](DMGProject &p) {
      p.overlayImages.clear();
      p.textOverlays.clear();
      p.items = {DMGItem{.displayName = "App.app", .x = 150, .y = 160}};
    });
    canvas.resize(900, 600);
    canvas.setZoom(1.0);
    canvas.show();
  }

  CanvasContentArea *content() { return canvas.contentArea(); }

  QUuid addOverlay(QRectF bounds) {
    DMGOverlayImage overlay{.sourcePath = "/nowhere/picture.png"};
    overlay.setBounds(bounds);
    state.editProject([&](DMGProject &p) { p.overlayImages.append(overlay); });
    return overlay.id;
  }

  QUuid addText(QRectF bounds, QString text = "Text") {
    DMGTextOverlay overlay{.text = text};
    overlay.setBounds(bounds);
    state.editProject([&](DMGProject &p) { p.textOverlays.append(overlay); });
    return overlay.id;
  }

  QRectF overlayBounds(int index) const { return state.project().overlayImages.at(index).bounds(); }
  QRectF textBounds(int index) const { return state.project().textOverlays.at(index).bounds(); }

  // The content area as drawn, at one pixel per point.
  QImage grabContent() { return content()->grab().toImage(); }
};

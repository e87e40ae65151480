#pragma once

#include "model/dmgproject.h"
#include "state/editormode.h"
#include "state/elementbinding.h"
#include "state/inspectortab.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

class PlatformUi;

using ItemBinding = ElementBinding<DMGItem>;
using OverlayBinding = ElementBinding<DMGOverlayImage>;
using TextOverlayBinding = ElementBinding<DMGTextOverlay>;

// The main window's editor state: the project being edited, the selections, the editor mode
// and inspector tab, the document file, and the build command with its log and result. Views
// read the project here and change it only through this object. Lives on the main thread.
//
// Every write of an observed field emits changed() with that field, also when the value is
// unchanged; reads emit nothing. Some commands send one more changed(Field::all) after their
// last write, so views derived from several fields are drawn once more.
class AppState : public QObject {
  Q_OBJECT

public:
  enum class Field {
    project,
    selection,
    overlaySelection,
    textSelection,
    editorMode,
    inspectorTab,
    documentURL,
    isDirty,
    isBuilding,
    buildLog,
    lastOutputURL,
    buildError,
    showArrowPicker,
    all, // an explicit notification; no field changed
  };
  Q_ENUM(Field)

  using LogFunction = std::function<void(const QString &)>;
  // Runs a build synchronously on the calling thread; throws on failure.
  using BuildRunner =
      std::function<void(const DMGProject &, const QUrl &outputURL, const LogFunction &log)>;

  // ui must outlive the state. Without a runner, builds run DMGBuilder.
  explicit AppState(PlatformUi &ui, BuildRunner runner = {}, QObject *parent = nullptr);
  // Waits for a running build to end, so that it never reports to a destroyed object.
  ~AppState() override;

  // Observed fields.
  const DMGProject &project() const { return mProject; }
  void setProject(const DMGProject &project);
  // A change made in place: one write of the whole project.
  void editProject(const std::function<void(DMGProject &)> &change);
  std::optional<QUuid> selection() const { return mSelection; }
  void setSelection(const std::optional<QUuid> &id);
  std::optional<QUuid> overlaySelection() const { return mOverlaySelection; }
  void setOverlaySelection(const std::optional<QUuid> &id);
  std::optional<QUuid> textSelection() const { return mTextSelection; }
  void setTextSelection(const std::optional<QUuid> &id);
  EditorMode editorMode() const { return mEditorMode; }
  void setEditorMode(EditorMode mode);
  // Stored unchecked: a value that names no tab shows the text tab's form.
  InspectorTab inspectorTab() const { return mInspectorTab; }
  void setInspectorTab(InspectorTab tab);
  bool showArrowPicker() const { return mShowArrowPicker; }
  void setShowArrowPicker(bool shown);
  std::optional<QUrl> documentURL() const { return mDocumentURL; }
  bool isDirty() const { return mIsDirty; }
  bool isBuilding() const { return mIsBuilding; }
  QString buildLog() const { return mBuildLog; }
  std::optional<QUrl> lastOutputURL() const { return mLastOutputURL; }
  std::optional<QString> buildError() const { return mBuildError; }

  // Derived values, computed on every read.
  QString documentName() const;
  std::optional<DMGItem> selectedItem() const;
  std::optional<DMGOverlayImage> selectedOverlay() const;
  std::optional<DMGTextOverlay> selectedTextOverlay() const;
  bool hasBackgroundImage() const;
  bool canRemoveSelection() const;

  void markDirty();
  // Sends changed(Field::all) without writing a field.
  void notifyChanged();

  // Selection rules: an identifier selects that kind alone; none clears only its own kind.
  void selectItem(const std::optional<QUuid> &id);
  void selectOverlay(const std::optional<QUuid> &id);
  void selectTextOverlay(const std::optional<QUuid> &id);

  // None when the project holds no such record right now.
  std::optional<ItemBinding> binding(const QUuid &id);
  std::optional<OverlayBinding> overlayBinding(const QUuid &id);
  std::optional<TextOverlayBinding> textOverlayBinding(const QUuid &id);

  // Stores a rectangle (content points) moved or resized on the canvas, unchanged.
  void commitOverlayBounds(const QUuid &id, const QRectF &bounds);
  void commitTextOverlayBounds(const QUuid &id, const QRectF &bounds);

  // Document commands.
  void newProject();
  void open();
  void openProject(const QUrl &url);
  void save();
  void saveAs();

  // Build command.
  void build();
  void revealLastOutput();

  // Editing commands.
  void addTextOverlay();
  void removeTextOverlay(const QUuid &id);
  void centerTextOverlayOnCanvas(const QUuid &id, bool horizontal = true, bool vertical = false);
  void presentFontPanel(const QUuid &id);
  void addFiles(const std::vector<QUrl> &urls);
  void removeSelected();
  void removeOverlay(const QUuid &id);
  void remove(const QUuid &id);
  void removeSelectedOrBackground();
  void clearBackgroundImage();
  void resetBackgroundImageAdjustments();
  void resetToDefaultSettings();

  // Overlay pictures and file pickers. A point is the wished centre of the new overlay in
  // content coordinates; none means the centre of the content area.
  void pickBackgroundImage();
  void editBackground();
  void pickVolumeIcon();
  void presentOverlayPicker();
  void addBuiltInArrow(const QString &arrowID, std::optional<QPointF> at = std::nullopt);
  void addOverlayImage(const QUrl &url, std::optional<QPointF> at = std::nullopt,
                       const std::optional<QString> &builtInArrowID = std::nullopt);
  void addOverlayImage(std::optional<QPointF> at = std::nullopt);
  void resetOverlayToOriginalSize(const QUuid &id);
  static bool isImageURL(const QUrl &url);

  // Extension of project files, without the dot.
  static constexpr const char *ext = "velmora";

signals:
  void changed(AppState::Field field);

private:
  template <typename Element> friend class ElementBinding;

  template <typename Value> void write(Field field, Value &member, Value value) {
    member = std::move(value);
    emit changed(field);
  }
  void setDirty(bool dirty);
  void setDocumentURL(const std::optional<QUrl> &url);
  [[nodiscard]] bool writeProjectFile(const QUrl &url);
  void appendBuildLog(const QString &text);
  void finishBuild(const QUrl &outputURL, const std::optional<QString> &error);
  void showAlert(const QString &informativeText);

  PlatformUi &mUi;
  BuildRunner mRunBuild;
  std::thread mBuildThread;

  DMGProject mProject;
  std::optional<QUuid> mSelection;
  std::optional<QUuid> mOverlaySelection;
  std::optional<QUuid> mTextSelection;
  EditorMode mEditorMode = EditorMode::contents;
  InspectorTab mInspectorTab = InspectorTab::layout;
  std::optional<QUrl> mDocumentURL;
  bool mIsDirty = false;
  bool mIsBuilding = false;
  QString mBuildLog;
  std::optional<QUrl> mLastOutputURL;
  std::optional<QString> mBuildError;
  bool mShowArrowPicker = false;
};

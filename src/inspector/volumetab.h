#pragma once

class FormView;
class QWidget;

// The inspector's Volume tab: the volume's name and icon, code signing and notarization, the
// file system, the image size, encryption, and the image format.
namespace VolumeTab {

// Adds the tab's six sections to form, a divider between each two.
void build(FormView &form);

QWidget *volumeNameSection(FormView &form);
// The identity field shows only while the mode signs, the profile field and its caption only
// while it notarizes; hidden texts stay in the project.
QWidget *signingSection(FormView &form);
QWidget *volumeFormatSection(FormView &form);
// The size row is dimmed and its field disabled while the size is automatic.
QWidget *imageSizeSection(FormView &form);
// The password row is dimmed and its field disabled while there is no encryption. The field
// never shows the password.
QWidget *encryptionSection(FormView &form);
QWidget *optionsSection(FormView &form);

} // namespace VolumeTab

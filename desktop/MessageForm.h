#pragma once
// MessageForm: the form of the message table. Eight rows of nine controls (FormRow), the usage
// counter in the table's frame, the preview of the focused row,
// and the bottom bar: Logo, Time sync, Send, Download, Export, Stop, progress, port list. The
// controls are the live copy of the document's record, tied to it by the exchange below.
// The transfers run through the TransferController, the port list through the PortPicker.
#include "core/project/ProjectRecord.h"
#include "core/render/FontFitting.h"
#include "core/render/LogoDataBuilder.h"
#include "core/settings/SettingsStore.h"
#include "desktop/CommandIds.h"
#include "desktop/FormRow.h"
#include "desktop/PortPicker.h"
#include "desktop/TransferController.h"

#include <QHash>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class ProjectDocument;
class DotMatrixPreview;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class MessageForm : public QWidget {
    Q_OBJECT
public:
    // Built in the words of the language section given (the form's own template words for "").
    MessageForm(ProjectDocument* document, SettingsStore& settings, const QString& language = QString(),
                QWidget* parent = nullptr);
    ~MessageForm() override;

    // The document's record, which the form edits.
    ProjectRecord& record();
    const ProjectRecord& record() const;
    const Configuration& configuration() const { return m_settings.configuration(); }
    const LogoImages& logoImages() const { return m_logoImages; }
    DotMatrixPreview* preview() const { return m_preview; }
    // A control outside the rows, by its number (the catalogue names it so: "1509_TITLE").
    QWidget* control(int id) const { return m_controls.value(id); }
    // A row of the table, 0 to 7.
    const FormRow& row(int i) const { return m_rows[std::size_t(i)]; }
    QLineEdit* contentEdit(int i) const { return row(i).content; }
    QComboBox* portList() const { return m_portList; }
    PortPicker* ports() const { return m_ports; }
    TransferController* transfers() const { return m_transfers; }

    // The exchange between the controls and the record, one way or the other.
    void writeControlsToRecord() { exchange(true); }
    void showRecordInControls() { exchange(false); }
    // After creation and after every load: controls, preview, enable states, logo images.
    void showProject();
    // The project drawn ahead on another thread: the next showing takes its drawings when it
    // shows the same record, logo and preview row (and draws them itself otherwise).
    void useRenderedAhead(std::shared_future<std::optional<RenderedAhead>> ahead)
    {
        m_renderedAhead = std::move(ahead);
    }
    // Whether the project shown was drawn ahead.
    bool shownAsDrawnAhead() const { return m_shownAsDrawnAhead; }

    // Undo and redo over what the user changed in the rows and the display options (a burst of
    // typing in one row is one step); a project opened or started anew starts a new history.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const { return !m_redo.empty(); }

    // The display options as the menus and the toolbar choose them: each marks the project
    // modified, also when it changes nothing.
    void chooseBrightness(int level);  // 1 to 5
    void choosePixelHeight(int h);     // 12 or 16
    void chooseRotation(int degrees);  // 0, 90, 180 or 270
    // Apply a pixel height or rotation; only a change takes effect, unless forced (as the
    // initial update forces both, also when they are unchanged).
    void applyPixelHeight(int h, bool force = false);
    void applyRotation(int degrees, bool force = false);

    void updateUsageCounter();
    void showUsageTitle();
    void onLanguageChanged(const QString& section);
    const QString& language() const { return m_language; }

    // A transfer or clock sync is running (the document must not be closed or replaced).
    bool isBusy() const { return m_transfers->busy(); }

    // The row font chooser; tests may replace it.
    std::function<bool(QString& face, std::uint16_t& weight, int pixelHeight)> chooseFont;
    // Where the warning boxes go (tests record them); shows a QMessageBox by default.
    std::function<void(const QString& text)> showWarning;

signals:
    // The busy state changed (the frame greys its close command).
    void busyChanged(bool busy);
    // A line for the status bar: how a transfer, a clock sync or an export ended ("" when one
    // starts: the last result no longer holds).
    void statusMessage(const QString& text);
    // What undo and redo can do changed.
    void undoStateChanged();
    // A setting could not be written to the settings file.
    void settingNotStored(const UserMessage& why);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void exchange(bool intoRecord);
    void buildForm();
    // The entries of a row's lists: content types, speeds, effects, overlays.
    using ListEntries = std::array<QStringList, 4>;
    ListEntries listEntries() const;
    FormRow buildRow(int row, const ListEntries& entries);
    void bind(QWidget* widget, int id);
    void rewordLists();
    std::optional<RenderedAhead> takeRenderedAhead();
    void markModified();
    // Takes the controls' state into the history when it differs from the last step.
    void noteChange();
    // Shows a record of the history in the controls and the preview.
    void showStep(const ProjectRecord& step);
    // The project's logo as it is drawn: without a face of its own, in the sign's default face
    // (the project keeps its own, "" included).
    LogoSettings logoAsDrawn() const;
    void relabel();
    void updateAccessibleNames();
    // The font button's spoken name: the font for a text row, the picture for a picture row.
    struct ButtonNames {
        QString font;     // FONT_FOR_ROW as worded, before the row is put in
        QString picture;  // PICTURE_FOR_ROW
    };
    ButtonNames fontButtonNames() const;
    void nameFontButton(int row, const ButtonNames& names);
    void nameFontButton(int row) { nameFontButton(row, fontButtonNames()); }
    ProjectRecord controlSnapshot() const;
    // Hands the preview the shown row as the sign gets it, after anything that changes it.
    void refreshPreviewAsSent();
    QString text(const QString& key) const;
    QString text(MessageKey key, const QStringList& arguments = {}) const;
    void warn(const UserMessage& message);
    // Each picture of the record (and the logo's) that cannot be used, in words.
    QStringList pictureProblemNotes() const;

    void focusContent(int row);
    // A row's controls enabled as its box is ticked; its font button as its kind is (text or picture).
    void enableRowControls(int row);
    void showRowKind(int row);
    // The handlers of a row's controls, given the row.
    void onRowEnableClicked(int row);
    void onContentTypeChanged(int row);
    // A row the user ticks takes its speed and effect from the row edited last (or the first row
    // on), unless it has its own.
    void startLikeTheOtherRows(int row);
    void updateAmpersandHint(int row);
    void rewordAmpersandHints();
    void onContentFocus(int row);
    void onContentChanged(int row);
    void onOverlayChanged(int row);
    void onFontButton(int row);
    void refreshPreviewRow(int row);
    bool chooseRowFont(QString& face, std::uint16_t& weight);

    void startTransfer(TransferKind kind);
    void onTimeSync();
    void onExport();
    void onLogo();
    // Enlarges the window to the form's full size where the screen has room.
    void growWindowToFit();

    ProjectDocument* m_doc;
    SettingsStore& m_settings;
    QString m_language;     // the language section in force
    int m_usedColumns = 0;  // the usage counter: columns of the rows as the controls show them
    LogoImages m_logoImages;
    std::shared_future<std::optional<RenderedAhead>> m_renderedAhead;
    bool m_shownAsDrawnAhead = false;
    QHash<int, QWidget*> m_controls;  // the controls outside the rows, by number
    std::array<FormRow, kRowCount> m_rows;
    QLabel* m_headings[8];
    QGroupBox* m_tableBox;
    QGroupBox* m_previewBox;
    QGroupBox* m_barBox;
    QHBoxLayout* m_barLayout;
    DotMatrixPreview* m_preview;
    QProgressBar* m_progress;
    QComboBox* m_portList;
    QPushButton* m_stop;
    TransferController* m_transfers;
    PortPicker* m_ports;
    int m_exchanging = 0;                             // the row handlers do not react while the exchange runs
    int m_batchingRecount = 0;                        // the usage is counted once when the initial update ends
    int m_previewRow = -1;                            // the row the preview shows
    int m_lastEditedRow = -1;                         // the row whose text, speed or effect the user changed last
    std::array<bool, kRowCount> m_ampersandHinted{};  // the rows whose "&" hint has shown
    std::vector<ProjectRecord> m_undo, m_redo;        // the steps before and after the one shown
    ProjectRecord m_step;                             // the record as the history last took it
    QTimer* m_noteTimer = nullptr;                    // a change waiting to become a step
    bool m_showingStep = false;
    int m_fontButtonWidth = 0;  // the rows' font buttons, wide enough for "..."
};

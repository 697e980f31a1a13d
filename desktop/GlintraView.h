#pragma once
// CGlintraView: the form of the message table. Eight rows of nine controls, each control known
// by its number (base + row), the usage counter in the table's frame, the preview of the focused
// row, and the bottom bar: Logo, Time sync, Send, Download, Export, Stop, progress, port list.
// It owns the record (the controls are the live copy, the record's members the snapshot tied by
// UpdateData) and runs the display options, the transfers, the clock sync and the export. A
// transfer and the clock sync run on a worker thread; the form stays live and only shows their
// progress and results.
#include "core/link/PortDiscovery.h"
#include "core/link/PortWatcher.h"
#include "core/link/TransferWorker.h"
#include "core/project/MessageTable.h"
#include "core/render/LogoDataBuilder.h"
#include "desktop/CommandIds.h"

#include <QHash>
#include <QWidget>

#include <functional>

class CGlintraDoc;
class CDotMatrixPreview;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CGlintraView : public QWidget {
    Q_OBJECT
public:
    explicit CGlintraView(CGlintraDoc* document, QWidget* parent = nullptr);
    ~CGlintraView() override;

    CMessageTable& record() { return m_table; }
    const Configuration& configuration() const { return m_configuration; }
    const LogoImages& logoImages() const { return m_logoImages; }
    CDotMatrixPreview* preview() const { return m_preview; }
    QWidget* control(int id) const { return m_controls.value(id); }
    QLineEdit* contentEdit(int row) const { return m_content[row]; }
    QComboBox* portList() const { return m_cbPort; }
    CTransferWorker* worker() const { return m_worker; }

    // The exchange: true takes the controls into the record, false puts the record into them.
    void UpdateData(bool saveAndValidate);
    // After creation and after every load: controls, preview, enable states, logo images.
    void OnInitialUpdate();

    // The display option commands, their check and enable states (menu and toolbar).
    void OnOptionCommand(int id);
    bool IsCommandChecked(int id) const;
    bool IsCommandEnabled(int id) const;
    // Apply a pixel height or rotation; only a change takes effect, unless forced (as the
    // initial update forces both, also when they are unchanged).
    void ApplyPixelHeight(int h, bool force = false);
    void ApplyRotation(int degrees, bool force = false);

    void UpdateUsageCounter();
    void ShowUsageTitle();
    void OnLanguageChanged(const QString& section);
    const QString& language() const { return m_table.m_strLanguage; }

    // A transfer or clock sync is running (the document must not be closed or replaced).
    bool IsBusy() const { return m_worker->running(); }
    // Asks the running transfer or clock sync to stop, as the Stop button does.
    void OnStop();
    void RefreshPortList();
    // The user's choice in the port list (also used by tests): the entry at index.
    void OnPortSelChange(int index);

    // The row font chooser; tests may replace it.
    std::function<bool(QString& face, std::uint16_t& weight, int pixelHeight)> chooseFont;
    // Where the warning boxes go (tests record them); shows a QMessageBox by default.
    std::function<void(const QString& text)> showWarning;
    // Asks for a network sign's address (tests give one); "" when the user cancels.
    std::function<QString()> askNetworkAddress;

signals:
    // The busy state changed (the frame greys its Close command).
    void busyChanged(bool busy);
    // A line for the status bar: how a transfer, a clock sync or an export ended.
    void statusMessage(const QString& text);
    // A setting could not be written to the settings file.
    void settingNotStored(const QString& detail);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void buildRow(int row);
    void bind(QWidget* widget, int id);
    void fillLists();
    void markModified();
    void relabel();
    void updateAccessibleNames();
    int rowOf(int id) const { return id % 10; }
    CMessageTable controlSnapshot() const;
    QString text(const QString& key) const;
    QString text(MessageKey key, const QStringList& arguments = {}) const;
    void warn(const UserMessage& message);
    void storeSetting(bool stored, const QString& reason);

    void focusContent(int row);
    void OnRowEnableClicked(int id);
    void OnContentTypeChanged(int id);
    void OnContentFocus(int id);
    void OnContentChanged(int id);
    void OnOverlayChanged(int id);
    void OnFontButton(int id);
    void RefreshPreviewRow(int id);
    bool ChooseRowFont(QString& face, std::uint16_t& weight);

    void StartTransfer(TransferKind kind);
    void OnTimeSync();
    void OnExport();
    void OnLogo();
    void OnTransferFinished(const TransferOutcome& outcome);
    void SetBusyUi(int buttonId);
    LinkTarget currentTarget() const;
    void addNetworkSign();
    void relabelPortList();
    // Enlarges the window to the form's full size where the screen has room.
    void growWindowToFit();

    CGlintraDoc* m_doc;
    Configuration m_configuration;  // read once, when the form is made
    CMessageTable m_table;
    LogoImages m_logoImages;
    QHash<int, QWidget*> m_controls;
    QCheckBox* m_enable[kRowCount];
    QComboBox* m_cbContentType[kRowCount];
    QLineEdit* m_content[kRowCount];
    QPushButton* m_btnFont[kRowCount];
    QComboBox* m_cbSpeed[kRowCount];
    QComboBox* m_cbEffect[kRowCount];
    QComboBox* m_cbOverlay[kRowCount];
    QCheckBox* m_flag1[kRowCount];
    QCheckBox* m_flag2[kRowCount];
    QLabel* m_headings[8];
    QGroupBox* m_tableBox;
    QGroupBox* m_previewBox;
    QGroupBox* m_barBox;
    QHBoxLayout* m_barLayout;
    CDotMatrixPreview* m_preview;
    QProgressBar* m_progress;
    QComboBox* m_cbPort;
    QPushButton* m_stop;
    CPortWatcher* m_portWatcher = nullptr;
    CTransferWorker* m_worker;
    int m_busyButton = IDC_DOWNLOAD;  // the button Stop stands in for
    bool m_sending = false;           // a transfer is sending: Stop stands in for that button
    int m_exchanging = 0;             // the row handlers do not react while the exchange runs
    int m_batchingRecount = 0;        // the usage is counted once when the initial update ends
    bool m_settingWarned = false;     // a failed settings write is shown in a box once a run
};

#pragma once
// CGlintraView: the form of the message table. Eight rows of nine controls, each control known
// by its number (base + row), the usage counter in the table's frame, the preview of the focused
// row, and the bottom bar: Logo, Time sync, Send, Download, Export, Stop, progress, port list.
// It owns the record (the controls are the live copy, the record's members the snapshot tied by
// UpdateData) and runs the display options, the transfers, the clock sync and the export.
#include "encode/LogoDataBuilder.h"
#include "link/PortDiscovery.h"
#include "link/PortWatcher.h"
#include "table/MessageTable.h"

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

// Command numbers of the display options, the bottom bar and the framework.
enum CommandId {
    ID_BRIGHTNESS_1 = 32901,
    ID_BRIGHTNESS_5 = 32905,
    ID_PIXEL_12 = 32982,
    ID_PIXEL_16 = 32983,
    ID_ROTATE_0 = 33000,
    ID_ROTATE_90 = 33001,
    ID_ROTATE_180 = 33002,
    ID_ROTATE_270 = 33003,
    IDC_SEND = 1509,
    IDC_DOWNLOAD = 1510,
    IDC_STOP = 1511,
    IDC_EXPORT = 1512,
    IDC_LOGO = 1513,
    IDC_TIME_SYNC = 1514,
    IDC_PROGRESS = 1515,
    IDC_PORT_LIST = 1516,
    IDC_PREVIEW = 1508,
};

class CGlintraView : public QWidget {
    Q_OBJECT
public:
    explicit CGlintraView(CGlintraDoc* document, QWidget* parent = nullptr);
    ~CGlintraView() override;

    CMessageTable& record() { return m_table; }
    const LogoImages& logoImages() const { return m_logoImages; }
    CDotMatrixPreview* preview() const { return m_preview; }
    QWidget* control(int id) const { return m_controls.value(id); }
    QLineEdit* contentEdit(int row) const { return m_content[row]; }

    // The exchange: true takes the controls into the record, false puts the record into them.
    void UpdateData(bool saveAndValidate);
    // After creation and after every load: controls, preview, enable states, logo images.
    void OnInitialUpdate();

    // The display option commands, their check and enable states (menu and toolbar).
    void OnOptionCommand(int id);
    bool IsCommandChecked(int id) const;
    bool IsCommandEnabled(int id) const;
    void ApplyPixelHeight(int h);
    void ApplyRotation(int degrees);

    void UpdateUsageCounter();
    void ShowUsageTitle();
    void OnLanguageChanged(const QString& section);
    const QString& language() const { return m_table.m_strLanguage; }

    // A transfer or clock sync is running (the document must not be closed or replaced).
    bool IsBusy() const { return m_table.m_nBusyMark != 0; }
    // Asks the running transfer or clock sync to stop, as the Stop button does.
    void OnStop() { m_table.m_nBusyMark = 0; }
    void RefreshPortList();

    // The row font chooser; tests may replace it.
    std::function<bool(QString& face, std::uint16_t& weight, int pixelHeight)> chooseFont;
    // Where the warning boxes go (tests record them); shows a QMessageBox by default.
    std::function<void(const QString& text)> showWarning;

signals:
    // The busy state changed (the frame greys its Close command).
    void busyChanged(bool busy);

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
    void warn(const UserMessage& message);

    void focusContent(int row);
    void OnRowEnableClicked(int id);
    void OnContentTypeChanged(int id);
    void OnContentFocus(int id);
    void OnContentChanged(int id);
    void OnOverlayChanged(int id);
    void OnFontButton(int id);
    void RefreshPreviewRow(int id);
    bool ChooseRowFont(QString& face, std::uint16_t& weight);

    void StartTransfer(int mode);
    void OnTimeSync();
    void OnExport();
    void OnLogo();
    void OnPortSelChange();
    void SetBusyUi(int buttonId);

    CGlintraDoc* m_doc;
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
    CPortWatcher* m_portWatcher;
    int m_exchanging = 0;  // row handlers do not react while the exchange runs
};

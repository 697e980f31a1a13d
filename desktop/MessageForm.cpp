// The form: building it, the exchange with the record, and the handlers of the row controls.
#include "desktop/MessageForm.h"

#include "core/render/MessageDataBuilder.h"
#include "core/render/PictureFile.h"
#include "core/settings/Catalogue.h"
#include "desktop/DotMatrixPreview.h"
#include "desktop/FileChooser.h"
#include "desktop/FontChooser.h"
#include "desktop/MeasuredOnceComboBox.h"
#include "desktop/NamedComboBox.h"
#include "desktop/PictureFilter.h"
#include "desktop/ProjectDocument.h"
#include "desktop/SpokenName.h"
#include "desktop/WarningBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The most steps undo keeps.
constexpr std::size_t kUndoSteps = 100;
// The effect the sign reserves (5, "Reserved").
constexpr int kReservedEffect = 5;

// The form's own texts before a language is applied.
const char* const kTemplateTypes[] = {"文本", "图形"};
const char* const kTemplateEffects[] = {"向上移动", "向下移动", "向左移动", "向右移动", "静止", "预留", "雪花", "中分"};

// The controls a language relabels, by number.
const int kRelabelled[] = {kPreviewBox,   kBarBox,      kHeadings[0],    kHeadings[1], kHeadings[2], kHeadings[3],
                           kHeadings[5],  kHeadings[6], kHeadings[4],    kHeadings[7], kLogoButton,  kTimeSyncButton,
                           kExportButton, kSendButton,  kDownloadButton, kStopButton};

bool userFocus(Qt::FocusReason reason)
{
    return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

}  // namespace

MessageForm::MessageForm(ProjectDocument* document, SettingsStore& settings, const QString& language, QWidget* parent)
    : QWidget(parent), m_doc(document), m_settings(settings), m_language(language)
{
    showWarning = [this](const QString& message) { showWarningBox(window(), message); };
    chooseFont = [this](QString& face, std::uint16_t& weight, int pixelHeight) {
        bool italic = false;
        return FontChooser::choose(this, m_language, pixelHeight, false, face, weight, italic);
    };
    m_noteTimer = new QTimer(this);
    m_noteTimer->setSingleShot(true);
    m_noteTimer->setInterval(600);
    connect(m_noteTimer, &QTimer::timeout, this, &MessageForm::noteChange);
    buildForm();
    m_preview->setLogoImages(&m_logoImages);
    // The editors' values reach the record before it is saved; an opened project is shown.
    connect(m_doc, &ProjectDocument::aboutToSave, this, [this] { writeControlsToRecord(); });
    connect(m_doc, &ProjectDocument::loaded, this, [this] {
        showRecordInControls();
        showProject();
        // Said once the project is open (the caller of the load has its answer first).
        QTimer::singleShot(0, this, [this] {
            const QStringList notes = pictureProblemNotes();
            if (!notes.isEmpty() && showWarning) showWarning(notes.join(u'\n'));
        });
    });
    // The port list is filled once the window is on the screen (the frame asks for it then):
    // looking at every serial device takes a moment the window need not wait for.
}

MessageForm::~MessageForm() = default;

ProjectRecord& MessageForm::record() { return m_doc->record(); }

const ProjectRecord& MessageForm::record() const { return m_doc->record(); }

QString MessageForm::text(const QString& key) const { return lookupText(m_language, key); }

QString MessageForm::text(MessageKey key, const QStringList& arguments) const
{
    return messageText(m_language, UserMessage(key, arguments));
}

void MessageForm::warn(const UserMessage& message)
{
    if (showWarning) showWarning(messageText(m_language, message));
}

void MessageForm::bind(QWidget* widget, int id)
{
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    m_controls.insert(id, widget);
}

void MessageForm::buildForm()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);

    m_tableBox = new QGroupBox(this);
    bind(m_tableBox, kTableBox);
    auto* grid = new QGridLayout(m_tableBox);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    const int headingColumns[8] = {0, 1, 2, 4, 5, 6, 7, 8};
    for (int k = 0; k < 8; ++k) {
        m_headings[k] = new QLabel(m_tableBox);
        m_headings[k]->setAlignment(Qt::AlignCenter);
        m_headings[k]->setFrameShape(QFrame::StyledPanel);
        bind(m_headings[k], kHeadings[k]);
        grid->addWidget(m_headings[k], 0, headingColumns[k], 1, k == 2 ? 2 : 1);
    }
    const ListEntries entries = listEntries();
    for (int i = 0; i < kRowCount; ++i) m_rows[std::size_t(i)] = buildRow(i, entries);
    // Each row a line of the grid, its controls in their columns (the boxes centred), and under
    // it the line of its hint, empty (and so of no height) until the hint shows.
    for (int i = 0; i < kRowCount; ++i) {
        int column = 0;
        for (QWidget* w : row(i).widgets()) {
            if (qobject_cast<QCheckBox*>(w)) grid->addWidget(w, 2 * i + 1, column++, Qt::AlignCenter);
            else grid->addWidget(w, 2 * i + 1, column++);
        }
        grid->addWidget(row(i).ampersandHint, 2 * i + 2, 1, 1, kRowColumnCount - 1);
    }
    // The text column takes the room a larger window gives.
    grid->setColumnStretch(2, 1);
    outer->addWidget(m_tableBox);

    m_previewBox = new QGroupBox(this);
    bind(m_previewBox, kPreviewBox);
    auto* previewLayout = new QVBoxLayout(m_previewBox);
    m_preview = new DotMatrixPreview(configuration(), m_previewBox);
    bind(m_preview, kPreview);
    m_preview->setMinimumWidth(700);
    previewLayout->addWidget(m_preview);
    outer->addWidget(m_previewBox);
    // Height the rows and the preview do not take stays between them and the buttons, which
    // stay at the bottom.
    outer->addStretch(1);

    m_barBox = new QGroupBox(this);
    bind(m_barBox, kBarBox);
    m_barLayout = new QHBoxLayout(m_barBox);
    struct Button {
        int id;
        const char* caption;
        void (MessageForm::*handler)();
    };
    const Button buttons[] = {
        {kLogoButton, "L&OGO", &MessageForm::onLogo},
        {kTimeSyncButton, "校时 (&I)", &MessageForm::onTimeSync},
        {kSendButton, "发送 (&S)", nullptr},
        {kDownloadButton, "下载 (&D)", nullptr},
        {kExportButton, "导出 (&E)", &MessageForm::onExport},
    };
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), m_barBox);
        bind(button, b.id);
        m_barLayout->addWidget(button);
        if (b.handler) connect(button, &QPushButton::clicked, this, b.handler);
    }
    connect(static_cast<QPushButton*>(control(kSendButton)), &QPushButton::clicked, this,
            [this] { startTransfer(TransferKind::Send); });
    connect(static_cast<QPushButton*>(control(kDownloadButton)), &QPushButton::clicked, this,
            [this] { startTransfer(TransferKind::Download); });
    m_stop = new QPushButton(QString::fromUtf8("停止 (&T)"), m_barBox);
    bind(m_stop, kStopButton);
    m_stop->hide();

    m_progress = new QProgressBar(m_barBox);
    bind(m_progress, kProgressBar);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_barLayout->addWidget(m_progress, 1);
    m_portList = new NamedComboBox(m_barBox);
    bind(m_portList, kPortList);
    m_portList->setMinimumWidth(260);
    m_barLayout->addWidget(m_portList);
    outer->addWidget(m_barBox);

    m_transfers = new TransferController(m_barLayout, m_stop, m_progress, this);
    connect(m_transfers, &TransferController::warning, this, [this](const QString& text) {
        if (showWarning) showWarning(text);
    });
    connect(m_transfers, &TransferController::statusMessage, this, &MessageForm::statusMessage);
    connect(m_transfers, &TransferController::busyChanged, this, &MessageForm::busyChanged);
    m_ports = new PortPicker(m_portList, m_settings, this);
    connect(m_ports, &PortPicker::warning, this, &MessageForm::warn);
    connect(m_ports, &PortPicker::settingNotStored, this, &MessageForm::settingNotStored);

    // Made in the template's words, the controls take the language's at once (the lists have
    // theirs from the start).
    if (!m_language.isEmpty()) {
        m_transfers->setLanguage(m_language);
        m_ports->setLanguage(m_language);
        relabel();
    }
    rewordAmpersandHints();
    updateAccessibleNames();
}

FormRow MessageForm::buildRow(int i, const ListEntries& entries)
{
    FormRow r;
    r.enable = new QCheckBox(m_tableBox);
    r.contentType = new MeasuredOnceComboBox(m_tableBox);
    r.content = new QLineEdit(m_tableBox);
    // Room for a typical message whatever the style's other controls take.
    r.content->setMinimumWidth(r.content->fontMetrics().averageCharWidth() * 24);
    r.fontButton = new QPushButton(QStringLiteral("A"), m_tableBox);
    // Room for "..." (a picture row's caption), measured once for the eight rows.
    if (m_fontButtonWidth == 0)
        m_fontButtonWidth = r.fontButton->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16;
    r.fontButton->setFixedWidth(m_fontButtonWidth);
    r.speed = new MeasuredOnceComboBox(m_tableBox);
    r.effect = new MeasuredOnceComboBox(m_tableBox);
    r.overlay = new MeasuredOnceComboBox(m_tableBox);
    r.flag1 = new QCheckBox(m_tableBox);
    r.flag2 = new QCheckBox(m_tableBox);
    r.ampersandHint = new QWidget(m_tableBox);
    auto* hintLayout = new QHBoxLayout(r.ampersandHint);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    r.ampersandText = new QLabel(r.ampersandHint);
    r.ampersandText->setWordWrap(true);
    r.ampersandFix = new QPushButton(r.ampersandHint);
    hintLayout->addWidget(r.ampersandText, 1);
    hintLayout->addWidget(r.ampersandFix);
    r.ampersandHint->setObjectName(QStringLiteral("row%1.AmpersandHint").arg(i + 1));
    r.ampersandHint->hide();
    // Named by row and column ("row3.Effect"); all but the enable box wait for the row to be on.
    static const char* const kColumnNames[kRowColumnCount] = {"Enable", "ContentType", "Content", "FontButton", "Speed",
                                                              "Effect", "Overlay",     "Flag1",   "Flag2"};
    int column = 0;
    for (QWidget* w : r.widgets()) {
        w->setObjectName(QStringLiteral("row%1.%2").arg(i + 1).arg(QLatin1String(kColumnNames[column++])));
        if (w != r.enable) w->setEnabled(false);
    }
    // Each list its own entries, all at once (the lists' own models: giving the 32 lists shared
    // ones costs more than the entries). The lists are as wide as their longest entry: measured
    // when they first appear (Qt's default), and again at every change of language once the
    // window is up (rewordLists).
    const QStringList* words = entries.data();
    for (QComboBox* list : r.lists()) list->addItems(*words++);
    // The reserved effect is no effect to choose: hidden from the list and passed over by the
    // keys. A project that holds it still shows it, and keeps it.
    if (auto* items = qobject_cast<QStandardItemModel*>(r.effect->model()))
        items->item(kReservedEffect)->setEnabled(false);
    if (auto* view = qobject_cast<QListView*>(r.effect->view())) view->setRowHidden(kReservedEffect, true);

    // Every change the user makes in a row marks the project modified, whatever made it: a click,
    // the keyboard, an assistive technology. The program's own exchanges do not.
    auto changed = [this] {
        if (!m_exchanging) markModified();
    };
    for (QCheckBox* box : r.checkBoxes()) connect(box, &QCheckBox::toggled, this, changed);
    for (QComboBox* list : r.lists()) {
        connect(list, &QComboBox::currentIndexChanged, this, changed);
        connect(list, &QComboBox::activated, this, changed);
    }
    connect(r.content, &QLineEdit::textChanged, this, changed);
    connect(r.fontButton, &QPushButton::clicked, this, &MessageForm::markModified);
    r.content->installEventFilter(this);

    // The row's own handlers, told which row (the program's exchanges do not call them).
    auto unlessExchanging = [this, i](void (MessageForm::*handler)(int)) {
        return [this, i, handler] {
            if (!m_exchanging) (this->*handler)(i);
        };
    };
    connect(r.enable, &QCheckBox::toggled, this, unlessExchanging(&MessageForm::onRowEnableClicked));
    // A row the user ticks starts as the others go; the row edited last is the one to follow.
    connect(r.enable, &QCheckBox::toggled, this, [this, i](bool on) {
        if (!m_exchanging && on) startLikeTheOtherRows(i);
    });
    for (QComboBox* list : {r.speed, r.effect})
        connect(list, &QComboBox::activated, this, [this, i] { m_lastEditedRow = i; });
    connect(r.content, &QLineEdit::textEdited, this, [this, i] { m_lastEditedRow = i; });
    // The hint waits for a pause in the typing: "&&" typed is not a lone "&" for a moment.
    auto* pause = new QTimer(this);
    pause->setSingleShot(true);
    pause->setInterval(500);
    connect(pause, &QTimer::timeout, this, [this, i] { updateAmpersandHint(i); });
    connect(r.content, &QLineEdit::textChanged, this, [this, i, pause] {
        if (!hasLoneAmpersand(row(i).content->text())) updateAmpersandHint(i);  // gone at once
        else pause->start();
    });
    connect(r.ampersandFix, &QPushButton::clicked, this, [this, i] {
        QLineEdit* content = row(i).content;
        content->setText(withAmpersandsShown(content->text()));
        content->setFocus(Qt::OtherFocusReason);
    });
    connect(r.contentType, &QComboBox::currentIndexChanged, this, unlessExchanging(&MessageForm::onContentTypeChanged));
    connect(r.content, &QLineEdit::textChanged, this, unlessExchanging(&MessageForm::onContentChanged));
    connect(r.overlay, &QComboBox::currentIndexChanged, this, unlessExchanging(&MessageForm::onOverlayChanged));
    connect(r.fontButton, &QPushButton::clicked, this, [this, i] { onFontButton(i); });
    return r;
}

MessageForm::ListEntries MessageForm::listEntries() const
{
    // Worded by the language (the template's before one is applied).
    const bool applied = !m_language.isEmpty();
    ListEntries entries;
    auto& [types, speeds, effects, overlays] = entries;
    types << (applied ? text(QStringLiteral("CONTENT_TYPE_TEXT")) : QString::fromUtf8(kTemplateTypes[0]))
          << (applied ? text(QStringLiteral("CONTENT_TYPE_IMAGE")) : QString::fromUtf8(kTemplateTypes[1]));
    for (int s = 1; s <= kSpeedCount; ++s) speeds << QString::number(s);
    for (int k = 0; k < kEffectCount; ++k)
        effects << (applied ? text(QStringLiteral("ACTION_%1").arg(k)) : QString::fromUtf8(kTemplateEffects[k]));
    for (int k = 0; k < kOverlayCount; ++k) overlays << text(QStringLiteral("EMBEDED_%1").arg(k));
    return entries;
}

void MessageForm::rewordLists()
{
    // The lists keep their entries and the one chosen; only the words change.
    const ListEntries entries = listEntries();
    for (const FormRow& r : m_rows) {
        const QStringList* words = entries.data();
        for (QComboBox* list : r.lists()) {
            for (int k = 0; k < words->size(); ++k) list->setItemText(k, words->at(k));
            ++words;
        }
    }
    // Once the lists are on the screen, new words must resize them. (Following their contents
    // always makes each list its popup at once; before the first show that is 32 popups of work
    // in the way of the first picture, so the default measures them when they appear.)
    if (isVisible())
        for (const FormRow& r : m_rows)
            for (QComboBox* list : r.lists()) list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

LogoSettings MessageForm::logoAsDrawn() const
{
    LogoSettings logo = m_doc->logo();
    fillDefaultLogoFace(logo);
    return logo;
}

void MessageForm::markModified()
{
    m_doc->setModified(true);
    // The change becomes a step of the history once the user pauses.
    if (!m_showingStep && !m_exchanging) {
        m_noteTimer->start();
        emit undoStateChanged();
    }
}

void MessageForm::noteChange()
{
    m_noteTimer->stop();
    writeControlsToRecord();
    if (record() == m_step) return;
    m_undo.push_back(std::exchange(m_step, record()));
    if (m_undo.size() > kUndoSteps) m_undo.erase(m_undo.begin());
    m_redo.clear();
    emit undoStateChanged();
}

bool MessageForm::canUndo() const { return !m_undo.empty() || m_noteTimer->isActive(); }

void MessageForm::undo()
{
    if (m_noteTimer->isActive()) noteChange();
    if (m_undo.empty()) return;
    m_redo.push_back(std::exchange(m_step, m_undo.back()));
    m_undo.pop_back();
    showStep(m_step);
}

void MessageForm::redo()
{
    if (m_noteTimer->isActive()) noteChange();
    if (m_redo.empty()) return;
    m_undo.push_back(std::exchange(m_step, m_redo.back()));
    m_redo.pop_back();
    showStep(m_step);
}

void MessageForm::showStep(const ProjectRecord& step)
{
    m_showingStep = true;
    record() = step;
    showRecordInControls();
    ++m_batchingRecount;
    applyPixelHeight(effectivePixelHeight(record().pixelHeight), true);
    applyRotation(effectiveRotation(record().rotation), true);
    for (int i = 0; i < kRowCount; ++i) {
        enableRowControls(i);
        showRowKind(i);
    }
    --m_batchingRecount;
    updateUsageCounter();
    if (m_previewRow >= 0) refreshPreviewRow(m_previewRow);
    m_doc->setModified(true);
    m_showingStep = false;
    emit undoStateChanged();
}

bool MessageForm::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+Z and Ctrl+Y in a row's text undo the form's steps (typing included), not the text
    // field's own: the field does not claim the keys, and the window's shortcut takes them.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_Y)) {
            event->ignore();
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn) {
        const auto found =
            std::find_if(m_rows.begin(), m_rows.end(), [watched](const FormRow& r) { return r.content == watched; });
        if (found != m_rows.end()) {
            if (userFocus(static_cast<QFocusEvent*>(event)->reason())) markModified();
            onContentFocus(int(found - m_rows.begin()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessageForm::exchange(bool save)
{
    ++m_exchanging;
    auto exchangeCheck = [save](QCheckBox* box, int& value) {
        if (save) {
            value = box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
            return;
        }
        if (value < 0 || value > 2) value = 0;  // anything else unchecks the box
        box->setTristate(value == 2);
        box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    };
    auto exchangeList = [save](QComboBox* list, int& value) {
        if (save) {
            value = list->currentIndex();
            return;
        }
        list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
    };
    // In this order: the boxes, the lists, the texts, then the overlays.
    for (int i = 0; i < kRowCount; ++i) {
        exchangeCheck(row(i).flag2, record().rows[i].border);
        exchangeCheck(row(i).enable, record().rows[i].enabled);
        exchangeCheck(row(i).flag1, record().rows[i].blink);
    }
    for (int i = 0; i < kRowCount; ++i) {
        exchangeList(row(i).effect, record().rows[i].effect);
        exchangeList(row(i).speed, record().rows[i].speed);
        exchangeList(row(i).contentType, record().rows[i].contentType);
    }
    for (int i = 0; i < kRowCount; ++i) {
        QLineEdit* content = row(i).content;
        if (save) record().rows[i].content = content->text();
        else if (content->text() != record().rows[i].content) {
            content->setText(record().rows[i].content);
            content->setCursorPosition(0);  // a loaded text is shown from its start
        }
    }
    for (int i = 0; i < kRowCount; ++i) exchangeList(row(i).overlay, record().rows[i].overlay);
    --m_exchanging;
}

ProjectRecord MessageForm::controlSnapshot() const
{
    // What an exchange from the controls would give, without changing the record.
    ProjectRecord record = m_doc->record();
    for (int i = 0; i < kRowCount; ++i) {
        const FormRow& r = row(i);
        const Qt::CheckState state = r.enable->checkState();
        record.rows[i].enabled = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
        record.rows[i].contentType = r.contentType->currentIndex();
        record.rows[i].content = r.content->text();
        record.rows[i].overlay = r.overlay->currentIndex();
    }
    return record;
}

void MessageForm::showProject()
{
    showRecordInControls();
    // The preview starts empty, as at the program's start: a row of the project shown before
    // would stay there when the new one has no row to focus (File > New).
    m_previewRow = -1;
    m_preview->setContent(kContentText, QString());
    m_preview->setOverlay(0);
    m_preview->setAsSent(QImage());
    // Values a file may hold but the program cannot show become usable ones.
    if (record().pixelHeight == -1) record().pixelHeight = 16;
    record().brightness = effectiveBrightness(record().brightness);
    // Each handler below recounts the usage and redraws the row as sent; the result is the same
    // after the last of them, so both are done once, at the end.
    ++m_batchingRecount;
    // Applied in a way that always takes effect, also when the value is unchanged.
    applyPixelHeight(effectivePixelHeight(record().pixelHeight), true);
    applyRotation(effectiveRotation(record().rotation), true);
    for (int i = 0; i < kRowCount; ++i) onRowEnableClicked(i);
    for (int i = 0; i < kRowCount; ++i) onContentTypeChanged(i);
    --m_batchingRecount;
    const std::optional<RenderedAhead> ahead = takeRenderedAhead();
    m_shownAsDrawnAhead = ahead.has_value();
    if (ahead) {
        m_usedColumns = ahead->usedColumns;
        showUsageTitle();
        if (ahead->previewRow == m_previewRow) m_preview->setAsSent(ahead->rowAsSent);
        else refreshPreviewAsSent();
    } else {
        updateUsageCounter();
        refreshPreviewAsSent();
    }
    for (const FormRow& r : m_rows)
        r.content->setMaxLength(int(std::min<std::uint32_t>(record().itemLimit / 2, 32767)));
    // A maximised or full-screen window keeps its size (adjusting it would hand the window
    // manager a new size, which takes the window out of the maximised state).
    QWidget* frame = window();
    if (frame && frame != this && !frame->isMaximized() && !frame->isFullScreen()) frame->adjustSize();
    growWindowToFit();
    m_logoImages = ahead ? ahead->logoImages : rebuildLogoImages(logoAsDrawn(), record().pictureFolder);
    m_preview->setPictureFolder(record().pictureFolder);
    m_preview->update();
    // A project shown anew starts its own history.
    m_noteTimer->stop();
    m_undo.clear();
    m_redo.clear();
    m_step = record();
    emit undoStateChanged();
}

std::optional<RenderedAhead> MessageForm::takeRenderedAhead()
{
    // Only the first showing may take it: a later one could find pictures changed on the disk.
    if (!m_renderedAhead.valid()) return std::nullopt;
    const std::shared_future<std::optional<RenderedAhead>> ahead = std::exchange(m_renderedAhead, {});
    const std::optional<RenderedAhead>& drawn = ahead.get();
    if (!drawn || drawn->record != controlSnapshot() || drawn->logo != logoAsDrawn()) return std::nullopt;
    return drawn;
}

void MessageForm::focusContent(int i)
{
    QLineEdit* edit = row(i).content;
    edit->selectAll();
    if (!edit->isEnabled()) return;  // a disabled box takes no focus
    edit->setFocus(Qt::OtherFocusReason);
    // A window that is not active yet delivers no focus event; the preview follows all the same.
    if (!edit->hasFocus()) onContentFocus(i);
}

void MessageForm::enableRowControls(int i)
{
    const FormRow& r = row(i);
    for (QWidget* w : r.widgets())
        if (w != r.enable) w->setEnabled(r.enable->isChecked());
}

void MessageForm::showRowKind(int i)
{
    const FormRow& r = row(i);
    r.fontButton->setText(r.contentType->currentIndex() == kContentText ? QStringLiteral("A") : QStringLiteral("..."));
    nameFontButton(i);
}

void MessageForm::onRowEnableClicked(int i)
{
    enableRowControls(i);
    if (row(i).enable->isChecked()) focusContent(i);
    refreshPreviewAsSent();
    updateUsageCounter();
}

void MessageForm::updateAmpersandHint(int i)
{
    // Shown the first time a row's text has a lone "&", until it has none; not again after.
    const FormRow& r = row(i);
    const bool lone = r.contentType->currentIndex() == kContentText && hasLoneAmpersand(r.content->text());
    if (lone && !m_ampersandHinted[std::size_t(i)]) {
        m_ampersandHinted[std::size_t(i)] = true;
        r.ampersandHint->show();
    } else if (!lone) {
        r.ampersandHint->hide();
    }
}

void MessageForm::startLikeTheOtherRows(int i)
{
    // Only a row still as a new project has it: one with a text, a speed or an effect of its own
    // keeps them.
    const FormRow& r = row(i);
    if (!r.content->text().isEmpty() || r.speed->currentIndex() > 0 || r.effect->currentIndex() > 0) return;
    auto usable = [this, i](int k) { return k >= 0 && k != i && row(k).enable->isChecked(); };
    int from = usable(m_lastEditedRow) ? m_lastEditedRow : -1;
    for (int k = 0; k < kRowCount && from < 0; ++k)
        if (usable(k)) from = k;
    if (from < 0) return;
    r.speed->setCurrentIndex(row(from).speed->currentIndex());
    r.effect->setCurrentIndex(row(from).effect->currentIndex());
}

void MessageForm::onContentTypeChanged(int i)
{
    focusContent(i);
    showRowKind(i);
    updateUsageCounter();
}

void MessageForm::onContentFocus(int i)
{
    m_preview->setFontSpec(record().rows[i].fontFace, record().rows[i].fontWeight);
    refreshPreviewRow(i);
}

void MessageForm::onContentChanged(int i)
{
    refreshPreviewRow(i);
    updateUsageCounter();
}

void MessageForm::onOverlayChanged(int i) { refreshPreviewRow(i); }

void MessageForm::refreshPreviewRow(int i)
{
    const FormRow& r = row(i);
    m_preview->setContent(r.contentType->currentIndex(), r.content->text());
    m_previewRow = i;
    refreshPreviewAsSent();
    m_preview->setOverlay(r.overlay->currentIndex());
}

void MessageForm::refreshPreviewAsSent()
{
    // What the sign gets of an enabled row; a row that is off is shown as it would be drawn.
    if (m_previewRow < 0 || m_batchingRecount) return;
    m_preview->setAsSent(drawRowAsSent(controlSnapshot(), m_previewRow));
}

void MessageForm::onFontButton(int i)
{
    const FormRow& r = row(i);
    if (r.contentType->currentIndex() == kContentText) {
        if (!chooseRowFont(record().rows[i].fontFace, record().rows[i].fontWeight)) return;
        // The focus hands the new font to the preview.
        r.content->setFocus(Qt::OtherFocusReason);
        onContentFocus(i);
        updateUsageCounter();
        return;
    }
    const QString file = chooseFileToOpen(this, QString(), record().pictureFolder, pictureFileFilter(m_language));
    if (!file.isEmpty()) r.content->setText(picturePathInProject(file, record().pictureFolder));
}

bool MessageForm::chooseRowFont(QString& face, std::uint16_t& weight)
{
    QString chosenFace = face;
    std::uint16_t chosenWeight = face.isEmpty() ? 400 : weight;
    if (!chooseFont || !chooseFont(chosenFace, chosenWeight, effectivePixelHeight(record().pixelHeight))) return false;
    if (!chosenFace.isEmpty()) face = chosenFace;
    weight = chosenWeight;
    return true;
}

void MessageForm::updateUsageCounter()
{
    if (m_batchingRecount) return;
    m_usedColumns = countUsedColumns(controlSnapshot());
    showUsageTitle();
}

void MessageForm::showUsageTitle()
{
    const QString title = text(QStringLiteral("1000_TITLE"));
    m_tableBox->setTitle(QStringLiteral("%1 %2 / %3").arg(title).arg(m_usedColumns).arg(record().capacityColumns()));
    // More columns than the sign holds: the count turns to the warning colour, and a screen
    // reader hears why.
    const bool over = std::uint32_t(std::max(m_usedColumns, 0)) > record().capacityColumns();
    m_tableBox->setStyleSheet(over ? QStringLiteral("QGroupBox::title { color: #d03000; }") : QString());
    m_tableBox->setProperty("overCapacity", over);
    m_tableBox->setAccessibleDescription(over ? text(MessageKey::UsageOverCapacity) : QString());
}

void MessageForm::relabel()
{
    for (int id : kRelabelled)
        if (QWidget* w = control(id)) {
            const QString caption = text(QStringLiteral("%1_TITLE").arg(id));
            if (auto* box = qobject_cast<QGroupBox*>(w)) box->setTitle(caption);
            else if (auto* label = qobject_cast<QLabel*>(w)) label->setText(caption);
            else if (auto* button = qobject_cast<QPushButton*>(w)) {
                button->setText(caption);
                button->setAccessibleName(spokenName(caption));  // "下载", not "下载(D)"
            }
        }
}

void MessageForm::rewordAmpersandHints()
{
    const QString hint = text(MessageKey::AmpersandUnderlines);
    // A button's "&" marks its access key: doubled, it shows.
    const QString fix = QString(text(MessageKey::AmpersandWriteTwice)).replace(u'&', QStringLiteral("&&"));
    for (const FormRow& r : m_rows) {
        r.ampersandText->setText(hint);
        r.ampersandFix->setText(fix);
        r.ampersandFix->setAccessibleName(text(MessageKey::AmpersandWriteTwice));
    }
}

void MessageForm::updateAccessibleNames()
{
    // Each row control says its column and its row ("Effect, row 3"); the heading words are the
    // language's. The wordings are looked up once for the 72 names.
    QStringList headings;
    for (QLabel* heading : m_headings) headings << QString(heading->text()).remove(u'&');
    const QString rowControl = messageFormat(m_language, MessageKey::RowControlName);
    const ButtonNames buttonNames = fontButtonNames();
    // The heading over each column (the content's spans the font button, which is named apart).
    static const RowColumn kHeadingColumns[8] = {RowColumn::Enable, RowColumn::ContentType, RowColumn::Content,
                                                 RowColumn::Speed,  RowColumn::Effect,      RowColumn::Overlay,
                                                 RowColumn::Flag1,  RowColumn::Flag2};
    for (int i = 0; i < kRowCount; ++i) {
        const QString n = QString::number(i + 1);
        for (int k = 0; k < 8; ++k)
            row(i)
                .widget(kHeadingColumns[k])
                ->setAccessibleName(expandMessage(MessageKey::RowControlName, rowControl, {headings[k], n}));
        nameFontButton(i, buttonNames);
    }
    QString previewName = m_previewBox->title();
    m_preview->setAccessibleName(previewName.remove(u'&'));
    m_progress->setAccessibleName(text(QStringLiteral("PROGRESS_TITLE")));
    m_portList->setAccessibleName(text(QStringLiteral("PORTLIST_TITLE")));
    m_stop->setAccessibleName(spokenName(m_stop->text()));
}

MessageForm::ButtonNames MessageForm::fontButtonNames() const
{
    return {messageFormat(m_language, MessageKey::FontForRow), messageFormat(m_language, MessageKey::PictureForRow)};
}

void MessageForm::nameFontButton(int row, const ButtonNames& names)
{
    const bool picture = this->row(row).contentType->currentIndex() != kContentText;
    const MessageKey key = picture ? MessageKey::PictureForRow : MessageKey::FontForRow;
    this->row(row).fontButton->setAccessibleName(
        expandMessage(key, picture ? names.picture : names.font, {QString::number(row + 1)}));
}

void MessageForm::onLanguageChanged(const QString& section)
{
    if (section == m_language) return;
    m_language = section;
    m_transfers->setLanguage(section);
    writeControlsToRecord();
    ++m_exchanging;
    rewordLists();
    --m_exchanging;
    showRecordInControls();
    relabel();
    rewordAmpersandHints();
    showUsageTitle();
    updateAccessibleNames();
    m_ports->setLanguage(section);  // the port list's own words (an absent sign, adding a network sign)
    // Longer words need wider lists. (Before the window is shown, showing the project sizes it.)
    if (isVisible()) growWindowToFit();
}

void MessageForm::growWindowToFit()
{
    // adjustSize keeps a window within two thirds of the screen; the form takes its full size
    // where the screen has room for it. A window is only ever enlarged here, never shrunk.
    QWidget* frame = window();
    if (!frame || frame == this || frame->isMaximized() || frame->isFullScreen()) return;
    const QSize wanted = frame->sizeHint();
    const QRect room = frame->screen() ? frame->screen()->availableGeometry() : QRect();
    if (room.isEmpty()) return;
    frame->resize(std::max(frame->width(), std::min(wanted.width(), room.width())),
                  std::max(frame->height(), std::min(wanted.height(), room.height())));
}

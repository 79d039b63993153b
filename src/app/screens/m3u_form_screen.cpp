#include "screens/m3u_form_screen.h"

#include "l10n.h"
#include "screens/app_flow.h"
#include "screens/navigator.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "services/xtream_exception.h"
#include "theme/xt.h"
#include "widgets/controls/back_button.h"
#include "widgets/controls/page_frame.h"
#include "widgets/input/tv_text_field.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcM3uForm, "corvel.m3uform")

namespace {

constexpr int kMaxWidth = 560;
constexpr int kMaxHours = 720;

bool isWebAddress(const QString& text)
{
    const QString lower = text.trimmed().toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
}

// The failure's text key of a save that threw.
QString errorKeyOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const XtreamException& e) {
        return e.kind();
    } catch (const std::exception& e) {
        qCWarning(lcM3uForm) << "saving the list failed:" << e.what();
        return QStringLiteral("m3uNetwork");
    }
}

QCoro::Task<std::optional<QString>> saved(AppState* state, Account account, bool xtream)
{
    std::exception_ptr error;
    try {
        if (xtream)
            co_await state->login(std::move(account));
        else
            co_await state->addList(std::move(account));
        co_return std::nullopt;
    } catch (const std::exception&) {
        error = std::current_exception();
    }
    co_return errorKeyOf(error);
}

} // namespace

M3uFormScreen::M3uFormScreen(AppContext context, std::optional<Account> editing, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_editing(std::move(editing))
{
    setObjectName(QStringLiteral("m3uFormScreen"));
    const PageFrame frame = PageFrame::make(this, {.margins = QMargins(24, 24, 24, 24), .maxWidth = kMaxWidth});
    QWidget* column = frame.body;
    QVBoxLayout* body = frame.bodyLayout;
    body->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_back = new BackButton(column);
    m_back->setOnActivate([this] {
        if (!m_busy && m_context.navigator && m_context.navigator->depth() > 1)
            m_context.navigator->remove(this);
    });
    header->addWidget(m_back);
    m_title = new QLabel(column);
    QFont titleFont = m_title->font();
    titleFont.setPointSize(20);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    header->addWidget(m_title, 1);
    body->addLayout(header);
    m_subtitle = new QLabel(column);
    m_subtitle->setWordWrap(true);
    m_subtitle->setProperty("role", "secondary");
    body->addWidget(m_subtitle);

    m_name = new TvTextField(column);
    m_name->setObjectName(QStringLiteral("m3uNameField"));
    m_name->setLeadingIcon(QStringLiteral("badge"));
    m_name->setAutofocus(true);
    body->addWidget(m_name);

    // The address, and beside it (at its end side) the file chooser's button.
    auto* addressRow = new QHBoxLayout;
    addressRow->setSpacing(8);
    m_address = new TvTextField(column);
    m_address->setObjectName(QStringLiteral("m3uAddressField"));
    m_address->setLeadingIcon(QStringLiteral("link"));
    m_address->setInputHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_address->setTextDirection(Qt::LeftToRight);
    m_address->setValidator([this](const QString& text) -> std::optional<QString> {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return localized(QStringLiteral("required"));
        if (isWebAddress(t) || t.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            return std::nullopt;
        if (t.contains(QLatin1String("://")) || !QFileInfo(QDir::cleanPath(t)).isFile())
            return localized(QStringLiteral("m3uAddressBad"));
        return std::nullopt;
    });
    addressRow->addWidget(m_address, 1);
    m_browse = new QPushButton(column);
    m_browse->setObjectName(QStringLiteral("m3uBrowseButton"));
    m_browse->setFocusPolicy(Qt::StrongFocus);
    m_browse->setAutoDefault(false);
    // As tall as the field beside it and level with it, so Down from the name reaches the
    // address (the nearer edge) rather than the button.
    m_address->lineEdit()->ensurePolished();
    m_browse->setFixedHeight(m_address->lineEdit()->sizeHint().height());
    connect(m_browse, &QPushButton::clicked, this, &M3uFormScreen::chooseFile);
    addressRow->addWidget(m_browse, 0, Qt::AlignBottom);
    body->addLayout(addressRow);

    m_hours = new TvTextField(column);
    m_hours->setObjectName(QStringLiteral("m3uHoursField"));
    m_hours->setLeadingIcon(QStringLiteral("schedule"));
    m_hours->setInputHints(Qt::ImhDigitsOnly);
    m_hours->setTextDirection(Qt::LeftToRight);
    m_hours->setValidator([this](const QString& text) -> std::optional<QString> {
        bool ok = false;
        const int hours = text.trimmed().toInt(&ok);
        if (!ok || hours < 1 || hours > kMaxHours)
            return localized(QStringLiteral("m3uRefreshHoursBad"));
        return std::nullopt;
    });
    m_hours->setOnSubmit([this] { submit(); });
    body->addWidget(m_hours);
    m_address->setOnSubmit([this] { m_hours->setFocus(Qt::TabFocusReason); });
    m_name->setOnSubmit([this] { m_address->setFocus(Qt::TabFocusReason); });

    m_error = new QLabel(column);
    m_error->setObjectName(QStringLiteral("m3uError"));
    m_error->setWordWrap(true);
    m_error->hide();
    body->addWidget(m_error);

    m_progress = new QLabel(column);
    m_progress->setObjectName(QStringLiteral("m3uProgress"));
    m_progress->setProperty("role", "secondary");
    m_progress->hide();
    body->addWidget(m_progress);
    auto* bar = new QProgressBar(column);
    bar->setObjectName(QStringLiteral("m3uProgressBar"));
    bar->setRange(0, 0); // how long a list takes is not known ahead
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->hide();
    body->addWidget(bar);

    m_save = new QPushButton(column);
    m_save->setObjectName(QStringLiteral("m3uSaveButton"));
    m_save->setFixedHeight(50);
    m_save->setAutoDefault(false);
    m_save->setFocusPolicy(Qt::StrongFocus);
    connect(m_save, &QPushButton::clicked, this, &M3uFormScreen::submit);
    body->addWidget(m_save);
    body->addStretch(1);

    QWidget::setTabOrder(m_back, m_name);
    QWidget::setTabOrder(m_name, m_address);
    QWidget::setTabOrder(m_address, m_browse);
    QWidget::setTabOrder(m_browse, m_hours);
    QWidget::setTabOrder(m_hours, m_save);
    setFocusProxy(m_name);

    if (m_editing) {
        m_name->setText(m_editing->name());
        m_address->setText(m_editing->listAddress());
        m_hours->setText(QString::number(m_editing->refreshHours()));
    } else {
        m_hours->setText(QString::number(Account::kDefaultRefreshHours));
    }
    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, &M3uFormScreen::retranslate);
    retranslate();
}

M3uFormScreen::~M3uFormScreen() = default;

QString M3uFormScreen::localized(const QString& key) const
{
    const QString lang = m_context.settings ? Tr::resolveLanguage(m_context.settings->language()) : QStringLiteral("ar");
    return Tr::tr(lang, key);
}

QString M3uFormScreen::errorText() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

void M3uFormScreen::retranslate()
{
    const Xt xt = Xt::of(this);
    m_title->setText(localized(m_editing ? QStringLiteral("m3uEdit") : QStringLiteral("m3uAdd")));
    m_subtitle->setText(localized(QStringLiteral("m3uSubtitle")));
    m_name->setLabel(localized(QStringLiteral("playlistName")));
    m_address->setLabel(localized(QStringLiteral("m3uAddress")));
    m_address->setHint(localized(QStringLiteral("m3uAddressHint")));
    m_browse->setText(localized(QStringLiteral("m3uBrowse")));
    m_browse->setAccessibleName(localized(QStringLiteral("m3uBrowse")));
    m_hours->setLabel(localized(QStringLiteral("m3uRefreshHours")));
    m_progress->setText(localized(QStringLiteral("m3uLoading")));
    m_save->setText(localized(m_editing ? QStringLiteral("m3uSave") : QStringLiteral("m3uAdd")));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(xt.error.name()));
    if (!m_errorKey.isEmpty())
        m_error->setText(localized(m_errorKey));
}

void M3uFormScreen::keyPressEvent(QKeyEvent* event)
{
    // F4 opens the file chooser from anywhere in the form.
    if (event->key() == Qt::Key_F4 && !event->isAutoRepeat()) {
        chooseFile();
        return;
    }
    if (event->key() == Qt::Key_Escape && !m_busy && m_context.navigator && m_context.navigator->depth() > 1) {
        m_context.navigator->remove(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void M3uFormScreen::chooseFile()
{
    if (m_busy || m_chooser)
        return;
    // Qt's own chooser (not the desktop's), so it is themed, follows the layout direction and
    // works by keyboard alone.
    auto* chooser = new QFileDialog(this, localized(QStringLiteral("m3uChooseTitle")));
    m_chooser = chooser;
    chooser->setObjectName(QStringLiteral("m3uFileChooser"));
    chooser->setOption(QFileDialog::DontUseNativeDialog, true);
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setAcceptMode(QFileDialog::AcceptOpen);
    chooser->setNameFilters(localized(QStringLiteral("m3uFileFilter")).split(QStringLiteral(";;")));
    chooser->setLayoutDirection(layoutDirection());
    const QString given = m_address->text().trimmed();
    const QFileInfo givenFile(given);
    chooser->setDirectory(!isWebAddress(given) && givenFile.isFile() ? givenFile.absolutePath() : QDir::homePath());
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::WindowModal);
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (path.isEmpty())
            return;
        m_address->setText(QDir::toNativeSeparators(path));
        if (m_name->text().trimmed().isEmpty())
            m_name->setText(QFileInfo(path).completeBaseName());
        // Back to the window once the chooser has closed.
        QTimer::singleShot(0, this, [this] {
            activateWindow();
            m_hours->setFocus(Qt::OtherFocusReason);
        });
    });
    connect(chooser, &QFileDialog::rejected, this, [this] {
        QTimer::singleShot(0, this, [this] {
            activateWindow();
            m_browse->setFocus(Qt::OtherFocusReason);
        });
    });
    chooser->open();
}

void M3uFormScreen::submit()
{
    if (m_busy || !m_context.state)
        return;
    TvTextField* firstBad = nullptr;
    for (TvTextField* field : {m_name, m_address, m_hours}) {
        if (!field->validate() && !firstBad)
            firstBad = field;
    }
    if (firstBad) {
        firstBad->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString address = m_address->text().trimmed();
    // Without a name: the file's name, or the address's host.
    QString name = m_name->text().trimmed();
    if (name.isEmpty())
        name = isWebAddress(address) ? QUrl(address).host() : QFileInfo(address).completeBaseName();

    // A playlist link with Xtream credentials is an Xtream playlist.
    std::optional<Account::PastedLink> link = m_editing ? std::nullopt : Account::parsePastedLink(address);
    const bool xtream = link && link->username && link->password;
    Account account;
    if (xtream) {
        account = Account(QString::number(QDateTime::currentMSecsSinceEpoch()), name, link->server, *link->username,
                          *link->password);
    } else {
        account = Account({.id = m_editing ? m_editing->id() : QString::number(QDateTime::currentMSecsSinceEpoch()),
                           .name = name,
                           .kind = Account::Kind::M3u,
                           .listAddress = address,
                           .refreshHours = m_hours->text().trimmed().toInt()});
    }
    setBusy(true);
    setError(QString());
    runFor(this, saved(m_context.state, std::move(account), xtream),
           [this](const std::optional<QString>& errorKey) { finish(errorKey); });
}

void M3uFormScreen::finish(const std::optional<QString>& errorKey)
{
    setBusy(false);
    if (errorKey) {
        setError(*errorKey);
        m_address->setFocus(Qt::OtherFocusReason);
        emit submitFinished(false);
        return;
    }
    emit submitFinished(true);
    if (m_editing) {
        if (m_context.navigator && m_context.navigator->depth() > 1)
            m_context.navigator->remove(this);
        return;
    }
    if (m_context.flow)
        m_context.flow->signedIn();
}

void M3uFormScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_progress->setVisible(busy);
    findChild<QProgressBar*>(QStringLiteral("m3uProgressBar"))->setVisible(busy);
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_address, m_browse, m_hours, m_save})
        w->setEnabled(!busy);
}

void M3uFormScreen::setError(const QString& key)
{
    m_errorKey = key;
    m_error->setText(key.isEmpty() ? QString() : localized(key));
    m_error->setVisible(!key.isEmpty());
}

// Construction of the window: the look, the brand pictures, the header band, the notebook with its
// scrollable pages, the footer and the first size and place on the screen.
#include "app/window/communication_tester_app.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

#include "app/kit/serial_component.h"
#include "app/widgets/brand_images.h"
#include "app/widgets/fit_window.h"
#include "app/widgets/grid_place.h"
#include "app/widgets/style.h"
#include "common/errors.h"

namespace velquor::app {

namespace {

// A tab page that asks for the whole size of its content, so that the window's natural size is
// that of its widest and tallest tab; what the screen cannot hold is scrolled.
class ScrollPage : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override {
        const QWidget* content = widget();
        if (content == nullptr) {
            return QScrollArea::sizeHint();
        }
        const QSize wanted = content->sizeHint();
        const int frame = 2 * frameWidth();
        return {wanted.width() + verticalScrollBar()->sizeHint().width() + frame,
                wanted.height() + frame};
    }
};

SharedSerialPort::Opener opener_or_refusal(SharedSerialPort::Opener opener) {
    if (opener) {
        return opener;
    }
    return [](const std::string& name, int) -> std::unique_ptr<rtu::SerialPort> {
        throw SerialPortError("No se puede abrir " + name + ": puerto serie no disponible");
    };
}

// One tenth of the visible height: the default step of a scrolled list.
void scroll_one_unit(QScrollArea* area, int delta) {
    if (delta == 0) {
        return;
    }
    QScrollBar* bar = area->verticalScrollBar();
    const int unit = std::max(1, area->viewport()->height() / 10);
    bar->setValue(bar->value() + (delta > 0 ? -unit : unit));
}

int wheel_delta(const QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    return angle.y() != 0 ? angle.y() : angle.x();
}

// Each tab of `Tabs`, made for `host`.
template <typename... T>
std::tuple<T...> make_tabs(TabHost& host, std::type_identity<std::tuple<T...>>) {
    return std::tuple<T...>(((void)sizeof(T), host)...);
}

}  // namespace

CommunicationTesterApp::CommunicationTesterApp(QWidget* root_window, AppOptions options)
    : root(root_window),
      dialog(message_box_dialogs(root_window)),
      save_file_name(save_file_dialogs(root_window)),
      report_fields(report_fields_dialogs(root_window)),
      serial(events, opener_or_refusal(options.open_port)),
      options_(std::move(options)),
      tabs_(make_tabs(host_, std::type_identity<Tabs>{})),
      tab_list_(
          std::apply([](auto&... tab) { return std::array<Tab*, TAB_COUNT>{&tab...}; }, tabs_)) {
    // The bus's frames go to its trace; nobody records them until its view is opened.
    serial.set_frame_tap(rtu_traffic.tap());

    // 1. The window itself.
    root->setObjectName(QStringLiteral("root"));
    root->setWindowTitle(
        QStringLiteral("%1 %2").arg(QLatin1String(APP_NAME), QLatin1String(APP_VERSION)));
    root->setMinimumSize(960, 640);
    root->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    root->setAttribute(Qt::WA_StyledBackground, true);

    // 2. The look; 3. the pictures.
    _configure_style();
    logo_image = QImage();
    app_icon_image = QImage();
    _load_brand_assets();

    // 4. The state that the widgets bind to was made with the tabs; 5.-7.
    _build_ui();
    _fit_window_to_screen();
    rtu.refresh_ports();

    // 8. The pump's first pass; each pass arms the next.
    pump_timer_.setSingleShot(true);
    QObject::connect(&pump_timer_, &QTimer::timeout, this, [this] { _process_events(); });
    pump_timer_.start(50);

    // 9. A close request goes to the shutdown; the window never closes by itself.
    root->installEventFilter(this);
}

CommunicationTesterApp::~CommunicationTesterApp() {
    pump_timer_.stop();
    if (root != nullptr && !window_released_) {
        root->removeEventFilter(this);
    }
    // Normally the shutdown has already waited for every worker. When the object goes away some
    // other way, workers still use its port and channel: stop the walks and wait for all of them.
    // The worker threads are children of this object; Qt deletes them after this body.
    stop_event.set();
    tcp_stop_event.set();
    close_abort.request();
    for (QThread* worker : findChildren<QThread*>(QString(), Qt::FindDirectChildrenOnly)) {
        worker->wait();
        _worker_alive(worker);
    }
}

QString CommunicationTesterApp::_resource_path(const QString& file_name) const {
    return QDir(options_.resource_folder).filePath(file_name);
}

void CommunicationTesterApp::_configure_style() {
    select_flat_theme();
    root->setStyleSheet(window_style_sheet(pick_fonts()));
}

void CommunicationTesterApp::_load_brand_assets() {
    const QImage logo(_resource_path(QLatin1String(LOGO_FILE)));
    if (!logo.isNull()) {
        logo_image = subsample(logo, logo_reduction_factor(logo.width()));
    }
    const QImage icon(_resource_path(QLatin1String(APP_ICON_FILE)));
    app_icon_image = icon.isNull() ? logo_image : icon;
    if (!app_icon_image.isNull()) {
        const QIcon window_icon(QPixmap::fromImage(app_icon_image));
        root->setWindowIcon(window_icon);
        // Later windows (the message boxes) show the same icon.
        QApplication::setWindowIcon(window_icon);
    }
}

void CommunicationTesterApp::_build_ui() {
    QGridLayout* grid = bare_grid(root);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    // Row 0: the navy header band.
    auto* header = new QFrame(root);
    header->setObjectName(QStringLiteral("header"));
    QGridLayout* band = bare_grid(header);
    band->setContentsMargins(20, 12, 20, 12);
    band->setColumnStretch(1, 1);
    if (!logo_image.isNull()) {
        auto* logo = new QLabel(header);
        logo->setObjectName(QStringLiteral("header_logo"));
        logo->setPixmap(QPixmap::fromImage(logo_image));
        place(band, logo, 0, 0, Gaps{0, 16, 0, 0}, {}, 2, 1);
    }
    auto* title = new QLabel(QLatin1String(APP_NAME), header);
    title->setObjectName(QStringLiteral("header_title"));
    place(band, title, 0, 1, {}, Qt::AlignLeft | Qt::AlignBottom);
    auto* subtitle = new QLabel(
        QStringLiteral(
            "Salidas: Modbus RTU y Ethernet · Entradas: Ethernet (Modbus TCP y TCP de texto)"),
        header);
    subtitle->setObjectName(QStringLiteral("header_subtitle"));
    place(band, subtitle, 1, 1, {}, Qt::AlignLeft | Qt::AlignTop);
    auto* version = new QLabel(QStringLiteral("v%1").arg(QLatin1String(APP_VERSION)), header);
    version->setObjectName(QStringLiteral("header_version"));
    place(band, version, 0, 2, Gaps{30, 0, 0, 0}, Qt::AlignRight | Qt::AlignVCenter, 2, 1);
    place(grid, header, 0, 0);

    // Row 1: the notebook. All three pages are made scrollable before any tab is built.
    notebook = new QTabWidget(root);
    notebook->setDocumentMode(true);
    // The notebook has no border: no base line runs along its tab strip either.
    notebook->tabBar()->setDrawBase(false);
    std::array<QWidget*, TAB_COUNT> pages{};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i] = new QWidget();
        notebook->addTab(pages[i], tab_list_[i]->title());
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        tab_contents[i] = _create_scrollable_tab(pages[i]);
    }
    place(grid, notebook, 1, 0, Gaps{18, 18, 16, 8});
    for (std::size_t i = 0; i < pages.size(); ++i) {
        tab_list_[i]->build(tab_contents[i]);
    }

    // Row 2: the footer.
    auto* footer = new QLabel(
        QStringLiteral("Velquor Electronics  ·  Herramienta de servicio para equipos autorizados"),
        root);
    set_named_style(footer, "Footer");
    place(grid, footer, 2, 0, Gaps{20, 20, 0, 10}, Qt::AlignRight);
}

QWidget* CommunicationTesterApp::_create_scrollable_tab(QWidget* page) {
    QGridLayout* grid = bare_grid(page);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);
    auto* area = new ScrollPage(page);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(false);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Content wider than the page scrolls sideways: at the window's smallest size every control
    // stays within reach. A page as wide as its content shows no sideways scrollbar.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget();
    content->setProperty("canvas", true);
    area->setWidget(content);
    place(grid, area, 0, 0);
    area->viewport()->installEventFilter(this);
    content->installEventFilter(this);
    pages_.emplace_back(area, content);
    return content;
}

void CommunicationTesterApp::_update_page(QScrollArea* area, QWidget* content) {
    // The content follows the page's width but never gets narrower than it asks for.
    const QSize wanted = content->sizeHint();
    const int width = std::max(area->viewport()->width(), wanted.width());
    if (content->size() != QSize(width, wanted.height())) {
        content->resize(width, wanted.height());
    }
}

bool CommunicationTesterApp::_is_page_wheel_target(QObject* watched) const {
    return std::any_of(pages_.begin(), pages_.end(), [watched](const auto& page) {
        return watched == page.first->viewport() || watched == page.second;
    });
}

void CommunicationTesterApp::_on_page_wheel(QObject* watched, QWheelEvent* event) {
    for (const auto& [area, content] : pages_) {
        if (watched == content) {
            // A wheel that a widget inside the page let through is not the page's: only the
            // page's own background scrolls it.
            if (content->childAt(event->position().toPoint()) != nullptr) {
                return;
            }
            scroll_one_unit(area, wheel_delta(event));
            return;
        }
        if (watched == area->viewport()) {
            scroll_one_unit(area, wheel_delta(event));
            return;
        }
    }
}

void CommunicationTesterApp::_fit_window_to_screen(std::optional<QSize> screen) {
    if (QLayout* layout = root->layout()) {
        layout->activate();
    }
    const QSize requested = root->sizeHint().expandedTo(root->minimumSize());
    QSize screen_size;
    if (screen) {
        screen_size = *screen;
    } else if (options_.screen_size) {
        screen_size = options_.screen_size();
    } else {
        const QScreen* on =
            root->screen() != nullptr ? root->screen() : QGuiApplication::primaryScreen();
        screen_size = on != nullptr ? on->size() : QSize(1920, 1080);
    }
    const WindowFit fit = fit_window(requested, screen_size);
    root->resize(fit.geometry.size());
    root->move(fit.geometry.topLeft());
    if (fit.maximise) {
        // A platform that refuses keeps the size just given.
        root->setWindowState(root->windowState() | Qt::WindowMaximized);
    }
}

void CommunicationTesterApp::warn_if_serial_port_missing() {
    if (options_.serial_available) {
        return;
    }
    QTimer::singleShot(100, this, [this] {
        _show_warning(QLatin1String(MISSING_SERIAL_TITLE), missing_serial_component_text());
    });
}

void CommunicationTesterApp::_show_error(const QString& title, const QString& text) {
    dialog(DialogKind::Error, title, text);
}

void CommunicationTesterApp::_show_info(const QString& title, const QString& text) {
    dialog(DialogKind::Info, title, text);
}

void CommunicationTesterApp::_show_warning(const QString& title, const QString& text) {
    dialog(DialogKind::Warning, title, text);
}

bool CommunicationTesterApp::_ask_yes_no(const QString& title, const QString& text) {
    return dialog(DialogKind::QuestionDefaultNo, title, text);
}

QString CommunicationTesterApp::_ask_save_file_name(const QString& title, const QString& file_name,
                                                    const QString& filter) {
    if (save_folder_.isEmpty()) {
        save_folder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (save_folder_.isEmpty() || !QDir(save_folder_).exists()) {
            save_folder_ = QDir::homePath();
        }
    }
    const QString chosen = save_file_name(title, QDir(save_folder_).filePath(file_name), filter);
    if (!chosen.isEmpty()) {
        save_folder_ = QFileInfo(chosen).absolutePath();
    }
    return chosen;
}

bool CommunicationTesterApp::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Close:
            if (watched == root) {
                event->ignore();
                _on_close();
                return true;
            }
            break;
        case QEvent::Wheel:
            if (_is_page_wheel_target(watched)) {
                _on_page_wheel(watched, static_cast<QWheelEvent*>(event));
                return true;
            }
            break;
        case QEvent::Resize:
            for (const auto& [area, content] : pages_) {
                if (watched == area->viewport()) {
                    _update_page(area, content);
                }
            }
            break;
        case QEvent::LayoutRequest:
            for (const auto& [area, content] : pages_) {
                if (watched == content) {
                    _update_page(area, content);
                }
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- the shell as its tabs see it

namespace {
std::atomic<std::int64_t> host_calls_off_ui_thread_count{0};
}  // namespace

std::int64_t CommunicationTesterApp::host_calls_off_ui_thread() {
    return host_calls_off_ui_thread_count.load();
}

void CommunicationTesterApp::Host::note_calling_thread() const {
    if (QThread::currentThread() != app_.thread()) {
        host_calls_off_ui_thread_count.fetch_add(1);
    }
}

void CommunicationTesterApp::Host::show_error(const QString& title, const QString& text) {
    note_calling_thread();
    app_._show_error(title, text);
}

void CommunicationTesterApp::Host::show_info(const QString& title, const QString& text) {
    note_calling_thread();
    app_._show_info(title, text);
}

bool CommunicationTesterApp::Host::ask_yes_no(const QString& title, const QString& text) {
    note_calling_thread();
    return app_._ask_yes_no(title, text);
}

QString CommunicationTesterApp::Host::ask_save_file_name(const QString& title,
                                                         const QString& file_name,
                                                         const QString& filter) {
    note_calling_thread();
    return app_._ask_save_file_name(title, file_name, filter);
}

std::optional<ReportFieldsInput> CommunicationTesterApp::Host::ask_report_fields(
    const std::vector<int>& card_ids) {
    note_calling_thread();
    return app_.report_fields(QString::fromUtf8(REPORT_FIELDS_TITLE), card_ids);
}

void CommunicationTesterApp::Host::start_worker(QThread*& handle, std::function<void()> body) {
    note_calling_thread();
    app_._start_worker(handle, std::move(body));
}

bool CommunicationTesterApp::Host::worker_alive(const QThread* handle) const {
    note_calling_thread();
    return app_._worker_alive(handle);
}

void CommunicationTesterApp::Host::append_to_pane(LogPane* pane, const QString& text) {
    note_calling_thread();
    app_._append_to_pane(pane, text);
}

}  // namespace velquor::app

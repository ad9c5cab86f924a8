// spectrel2-gtk-host: the control embedded in a GTK 3 window, the template a
// Linux host copies. The control's window is a child of a drawing area's
// native X11 window; GTK's main loop watches the control's message
// descriptor and lets the control dispatch; a few widgets of the host's own
// set its properties, and the status line shows the frequency (or sample)
// and level under the pointer from the control's mouse events. Without
// --still the host feeds it a signal of its own: a steady tone and a slow
// sweep.
//
//   spectrel2-gtk-host [--still] [--geometry=WxH]

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "spectrel2/control.hpp"

namespace {

constexpr int32_t kRate = 44100;
constexpr guint kBlockMs = 30;  // one block per refresh period

struct Host {
    spectrel2::Control control;
    GtkWidget* area = nullptr;
    GtkWidget* status = nullptr;
    guint messageWatch = 0;
    bool active = false;
    int64_t frame = 0;  // the signal's position
    std::vector<int16_t> block;
};

// A 1 kHz tone and a sweep from 200 Hz to 12 kHz and back, on both channels.
void FillBlock(Host& host) {
    host.block.resize(std::size_t(host.control.WindowArraySize()) * 2);
    for (std::size_t i = 0; i < host.block.size() / 2; ++i) {
        const double t = double(host.frame + int64_t(i)) / kRate;
        const double sweep = 200.0 * std::pow(60.0, 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / 8.0));
        const double sweepPhase = 2 * std::numbers::pi * sweep * t;
        const double v = 0.25 * std::sin(2 * std::numbers::pi * 1000 * t) + 0.25 * std::sin(sweepPhase);
        host.block[2 * i] = host.block[2 * i + 1] = int16_t(v * 32767);
    }
    host.frame += kRate * kBlockMs / 1000;
}

gboolean OnControlMessages(gint, GIOCondition, gpointer data) {
    static_cast<Host*>(data)->control.DispatchPendingMessages();
    return G_SOURCE_CONTINUE;
}

gboolean OnBlock(gpointer data) {
    Host& host = *static_cast<Host*>(data);
    if (!host.active) return G_SOURCE_CONTINUE;
    FillBlock(host);
    host.control.Send(host.block);
    return G_SOURCE_CONTINUE;
}

void OnRealize(GtkWidget* area, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    GdkWindow* window = gtk_widget_get_window(area);
    // A native X11 window of the widget's own, so the control's can be its child.
    if (!gdk_window_ensure_native(window) || !GDK_IS_X11_WINDOW(window)) {
        gtk_label_set_text(GTK_LABEL(host.status), "The control needs an X11 window (run with GDK_BACKEND=x11).");
        return;
    }
    GtkAllocation size;
    gtk_widget_get_allocation(area, &size);
    const spectrel2::HostWindow parent{gdk_x11_window_get_xid(window),
                                       gdk_display_get_name(gdk_window_get_display(window))};
    // The control talks to the server on a connection of its own: the
    // window GTK has just made must have reached the server first.
    gdk_display_sync(gdk_window_get_display(window));
    host.active = host.control.ActivateInWindow(parent, {0, 0, size.width, size.height});
    if (!host.active) {
        gtk_label_set_text(GTK_LABEL(host.status), "The control could not be placed in the window.");
        return;
    }
    host.messageWatch = g_unix_fd_add(host.control.MessageDescriptor(), G_IO_IN, OnControlMessages, &host);
}

void OnUnrealize(GtkWidget*, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    if (host.messageWatch) g_source_remove(host.messageWatch);
    host.messageWatch = 0;
    host.control.Deactivate();
    host.active = false;
}

void OnSizeAllocate(GtkWidget*, GdkRectangle* size, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    if (host.active) host.control.SetPlacement({0, 0, size->width, size->height});
}

// The pointer's readout in the status line: the signal under the pointer,
// read off the same axes as the scales.
void ShowReadout(Host& host, const spectrel2::MouseEvent& event) {
    if (event.kind != spectrel2::MouseEventKind::Move) return;
    const bool oscilloscope = host.control.VisType() == spectrel2::vtAnalog;
    char text[96];
    std::snprintf(text, sizeof text, oscilloscope ? "sample %d, %d dB" : "%d Hz, %d dB", event.xValue, event.yValue);
    gtk_label_set_text(GTK_LABEL(host.status), text);
}

void OnStyle(GtkComboBox* box, gpointer data) {
    static_cast<Host*>(data)->control.SetVisType(gtk_combo_box_get_active(box));
}
void OnBorder(GtkComboBox* box, gpointer data) {
    static_cast<Host*>(data)->control.SetBorderStyle(gtk_combo_box_get_active(box));
}
void OnGrid(GtkToggleButton* button, gpointer data) {
    static_cast<Host*>(data)->control.SetGridVisible(gtk_toggle_button_get_active(button));
}
void OnRange(GtkSpinButton* spin, gpointer data) {
    static_cast<Host*>(data)->control.SetGridYMax(gtk_spin_button_get_value_as_int(spin));
}

GtkWidget* Combo(const std::vector<const char*>& items, int active, GCallback changed, Host& host) {
    GtkWidget* box = gtk_combo_box_text_new();
    for (const char* item : items) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(box), item);
    gtk_combo_box_set_active(GTK_COMBO_BOX(box), active);
    g_signal_connect(box, "changed", changed, &host);
    return box;
}

}  // namespace

int main(int argc, char** argv) {
    bool still = false;
    int width = 480, height = 240;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--still") == 0) {
            still = true;
        } else if (std::sscanf(argv[i], "--geometry=%dx%d", &width, &height) != 2 || width < 1 || height < 1) {
            std::fprintf(stderr, "usage: %s [--still] [--geometry=WxH]\n", argv[0]);
            return 2;
        }
    }
    // The control's window is an X11 window: GTK must be on X11 too.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "%s: no X display\n", argv[0]);
        return 1;
    }
    auto host = std::make_unique<Host>();
    host->control.SetVisType(spectrel2::vtFFTFire);
    host->control.SetWindowFFTType(spectrel2::fftWindowHanning);
    host->control.SetBorderStyle(spectrel2::bLowered);
    host->control.SetFormat(kRate, spectrel2::STEREO);
    Host* hostPointer = host.get();
    host->control.ConnectMouseEvents([hostPointer](const spectrel2::MouseEvent& e) { ShowReadout(*hostPointer, e); });

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Spectrel2 in a GTK window");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* controls = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(controls),
                       Combo({"Oscilloscope", "Linear", "Octaves", "Fire", "Glass", "Kryptonite"},
                             spectrel2::vtFFTFire, G_CALLBACK(OnStyle), *host),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(controls),
                       Combo({"No border", "Single", "Lowered", "Raised"}, spectrel2::bLowered, G_CALLBACK(OnBorder),
                             *host),
                       FALSE, FALSE, 0);
    GtkWidget* grid = gtk_check_button_new_with_label("Grid");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(grid), TRUE);
    g_signal_connect(grid, "toggled", G_CALLBACK(OnGrid), host.get());
    gtk_box_pack_start(GTK_BOX(controls), grid, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(controls), gtk_label_new("Range to"), FALSE, FALSE, 0);
    GtkWidget* range = gtk_spin_button_new_with_range(10, 200, 10);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(range), host->control.GridYMax());
    g_signal_connect(range, "value-changed", G_CALLBACK(OnRange), host.get());
    gtk_box_pack_start(GTK_BOX(controls), range, FALSE, FALSE, 0);

    host->area = gtk_drawing_area_new();
    gtk_widget_set_size_request(host->area, width, height);
    g_signal_connect(host->area, "realize", G_CALLBACK(OnRealize), host.get());
    g_signal_connect(host->area, "unrealize", G_CALLBACK(OnUnrealize), host.get());
    g_signal_connect(host->area, "size-allocate", G_CALLBACK(OnSizeAllocate), host.get());

    host->status = gtk_label_new("Point at the picture for a reading");
    gtk_label_set_xalign(GTK_LABEL(host->status), 0);

    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(layout), 6);
    gtk_box_pack_start(GTK_BOX(layout), controls, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(layout), host->area, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(layout), host->status, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), layout);

    if (!still) g_timeout_add(kBlockMs, OnBlock, host.get());
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

// libgstspectrel2: the plugin that holds the spectrel2vis element.

#include <gst/gst.h>

#include "gst/visualiser.hpp"

namespace {

gboolean PluginInit(GstPlugin* plugin) { return spectrel2::gst::RegisterVisualiser(plugin); }

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, spectrel2, "The Spectrel2 audio visualisation",
                  PluginInit, SPECTREL2_VERSION, "Proprietary", "Spectrel2", "Spectrel2")

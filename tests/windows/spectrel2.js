// Creates the control by its program identifier, reads and sets properties,
// ticks it by name, and checks what it reads back. Prints the pass marker
// only when every check held (the script host reports no errors itself).
var failures = 0;

function check(label, actual, expected) {
    if (actual != expected) {
        WScript.Echo("FAILED " + label + ": " + actual + " instead of " + expected);
        failures++;
    }
}

var control = new ActiveXObject("OmbrixSpectrel2.Spectrel2");

check("VisType", control.VisType, 2);
check("ScaleColor", control.ScaleColor, 0x8000000F);
check("LineColorRight", control.LineColorRight, 0x40FFFF);
check("GridYMax", control.GridYMax, 100);

control.VisType = 9;
control.GridYMin = -20;
control.ScaleXVisible = false;
control.WindowArraySize = 100000;
control.WindowFFTType = 3;
control.SetFormatArray(22050, 2);
control._OnTimer();

check("VisType", control.VisType, 9);
check("GridYMin", control.GridYMin, -20);
check("ScaleXVisible", control.ScaleXVisible, false);
check("WindowArraySize", control.WindowArraySize, 16384);
check("WindowFFTType", control.WindowFFTType, 3);
check("ArrayFrequency", control.ArrayFrequency, 22050);

var refused = false;
try {
    control.ArrayChannels = 1;
} catch (e) {
    refused = true;
}
check("ArrayChannels put refused", refused, true);
check("ArrayChannels", control.ArrayChannels, 2);

if (failures == 0) WScript.Echo("SPECTREL2 SCRIPT PASSED");
WScript.Quit(failures == 0 ? 0 : 1);

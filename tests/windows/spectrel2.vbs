' Creates the control by its program identifier, reads and sets properties
' and checks what it reads back (the tick's name begins with an underscore,
' which only the bracketed form [_OnTimer] reaches from VBScript, and Wine's
' VBScript does not read that form: the JScript test ticks it). Prints the pass marker
' only when every check held (the script host reports no errors itself).
Option Explicit

Dim failures
failures = 0

Sub Check(label, actual, expected)
    If actual <> expected Then
        WScript.Echo "FAILED " & label & ": " & actual & " instead of " & expected
        failures = failures + 1
    End If
End Sub

Dim control, font
Set control = CreateObject("OmbrixSpectrel2.Spectrel2")

Check "VisType", control.VisType, 2
Check "WindowArraySize", control.WindowArraySize, 1024
Check "GridVisible", control.GridVisible, 1
Check "ArrayFrequency", control.ArrayFrequency, 44100
' Colours are unsigned 32-bit values, which VBScript compares once converted.
Check "GridColor", CLng(control.GridColor), &H707070

control.VisType = 3
control.BackColor = &H203040
control.GridVisible = True
control.WindowArraySize = 700
control.BorderStyle = 2
control.SetFormatArray 48000, 1

Check "VisType", control.VisType, 3
Check "BackColor", CLng(control.BackColor), &H203040
Check "GridVisible", control.GridVisible, -1
Check "WindowArraySize", control.WindowArraySize, 1024
Check "BorderStyle", control.BorderStyle, 2
Check "ArrayFrequency", control.ArrayFrequency, 48000
Check "ArrayChannels", control.ArrayChannels, 1

Set font = control.ScaleFont
Check "ScaleFont.Size", font.Size, 6.75
font.Name = "Tahoma"
font.Size = 12
Set control.ScaleFont = font
Check "ScaleFont.Name", control.ScaleFont.Name, font.Name

On Error Resume Next
control.ArrayFrequency = 8000
' The member-not-found status, as VBScript reports it.
Check "ArrayFrequency put", Err.Number, 438
Err.Clear
On Error GoTo 0
Check "ArrayFrequency", control.ArrayFrequency, 48000

If failures = 0 Then
    WScript.Echo "SPECTREL2 SCRIPT PASSED"
    WScript.Quit 0
End If
WScript.Quit 1

# The main window. Positions and sizes in dialog units of the dialog font.
window ID_Form1
size 536 311
position 15 119
font "8.MS Sans Serif"
title ""
styles visible fixed-frame caption system-menu minimize-box maximize-box

#       id  kind          text                                   x    y    w    h   font                     styles
control 102 edit          ""                                     115  286  30   13  "8.MS Sans Serif.Bold"   single-line align-right auto-hscroll sunken tab-group
control 103 label         "Mails processed:"                     45   289  64   8   "8.MS Sans Serif.Bold"   align-left no-wrap fit-content
control 104 label         "File:"                                27   134  17   8   "8.MS Sans Serif.Bold"   fit-content
control 105 edit          ""                                     49   130  206  15  "10.MS Sans Serif"       single-line read-only auto-hscroll sunken
control 106 edit          ""                                     49   30   100  16  "10.MS Sans Serif"       single-line read-only auto-hscroll sunken
control 107 edit          ""                                     49   55   206  15  "10.MS Sans Serif"       single-line read-only auto-hscroll sunken
control 108 edit          ""                                     49   105  206  16  "10.MS Sans Serif"       single-line read-only auto-hscroll sunken
control 109 label         "Date:"                                22   35   21   8   "8.MS Sans Serif.Bold"   fit-content
control 110 label         "Sender:"                              13   58   30   8   "8.MS Sans Serif.Bold"   fit-content
control 111 label         "Subject:"                             11   109  32   8   "8.MS Sans Serif.Bold"   fit-content
control 112 edit          ""                                     49   80   206  15  "10.MS Sans Serif"       single-line read-only auto-hscroll sunken
control 113 label         "Recipient:"                           4    85   39   8   "8.MS Sans Serif.Bold"   fit-content
control 114 picture       ""                                     270  35   260  211 -                        centre-image
control 115 button        "Resize"                               384  266  35   12  "8.MS Sans Serif.Bold"   fit-content no-tab-stop
control 116 trackbar      ""                                     351  281  95   16  -                        horizontal ticks-above auto-ticks fixed-thumb
control 117 label         "Smaller"                              356  270  23   8   -                        fit-content
control 118 label         "Larger"                               421  270  20   8   -                        fit-content
control 119 group         ""                                     353  260  95   45  -
control 121 group         "What to do "                          45   195  210  80  "10.MS Sans Serif.Bold"
control 122 radio         "Detach from mail"                     73   217  78   12  "8.MS Sans Serif.Bold"   auto-radio radio-group fit-content
control 123 radio         "Delete from mail"                     73   233  75   12  "8.MS Sans Serif.Bold"   auto-radio fit-content
control 124 radio         "Keep in mail"                         73   249  60   12  "8.MS Sans Serif.Bold"   auto-radio tab-stop fit-content
control 125 group         ""                                     63   211  106  51  -                        modal-frame tab-group
control 126 button        "Do it"                                189  215  40   24  "8.MS Sans Serif.Bold"   no-tab-stop
control 127 bitmap-button "bitmaps/busy101.bmp"                  375  121  46   42  -                        bitmap fit-content
control 128 label         "File contained in a forwarded mail"   50   175  156  10  "10.MS Sans Serif.Bold"  fit-content
control 129 group         ""                                     265  27   270  227 -
control 130 label         "No Image "                            460  265  48   10  "10.MS Sans Serif.Bold"  fit-content
control 133 label         "Wait Patiently"                       165  290  64   10  "10.MS Sans Serif.Bold"  fit-content
control 135 label         "Mail in Process:"                     250  295  61   8   "8.MS Sans Serif.Bold"   fit-content
control 136 button        "Cancel"                               190  245  40   15  -                        tab-stop
control 137 edit          ""                                     105  153  40   15  "10.MS Sans Serif"       single-line read-only auto-hscroll sunken
control 138 label         "Size (KB):"                           5    156  38   8   "8.MS Sans Serif.Bold"   fit-content
control 139 edit          ""                                     215  153  40   15  "10.MS Sans Serif"       single-line read-only auto-hscroll sunken
control 140 label         "In the Mail file:"                    55   156  46   8   -                        fit-content
control 141 label         "As a file on Disk:"                   160  156  53   8   -                        fit-content

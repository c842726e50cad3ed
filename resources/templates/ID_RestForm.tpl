# The offer at a stop: the action for the rest of the mail file and the filter it holds for,
# modal, placed over its owner's "What to do" frame. The name template files what Detach saves
# (Vantrel.ini's NameTemplate= shown first; empty: the attachments' own names).
window ID_RestForm
size 206 120
position 40 150
font "8.MS Sans Serif"
title "The rest of this file"
styles visible caption system-menu fixed-frame

#       id  kind    text                                                    x    y   w    h   font  styles
control 101 label   "For this one and every following attachment that matches:" 7    7   192  8   -     no-wrap
control 102 group   ""                                                      7    18  82   50  -
control 103 radio   "Detach from mail"                                      14   24  70   12  -     auto-radio radio-group tab-group fit-content
control 104 radio   "Delete from mail"                                      14   38  70   12  -     auto-radio fit-content
control 105 radio   "Keep in mail"                                          14   52  70   12  -     auto-radio fit-content
control 106 label   "Larger than"                                           97   25  42   8   -     fit-content
control 107 edit    ""                                                      141  22  34   13  -     single-line auto-hscroll sunken tab-group
control 108 label   "KB"                                                    179  25  14   8   -     fit-content
control 109 label   "Extensions"                                            97   42  42   8   -     fit-content
control 110 edit    ""                                                      141  39  58   13  -     single-line auto-hscroll sunken tab-group
control 111 label   "such as pdf,jpg; empty: any"                           97   56  102  8   -     fit-content
control 114 label   "Name template"                                         7    77  50   8   -     fit-content
control 115 edit    ""                                                      59   74  140  13  -     single-line auto-hscroll sunken tab-group
control 112 button  "OK"                                                    52   96  46   15  -     tab-stop
control 113 button  "Cancel"                                                108  96  46   15  -     tab-stop

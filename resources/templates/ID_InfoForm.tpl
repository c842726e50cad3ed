# The information window, modal, placed at the top-left corner of its owner's client area.
window ID_InfoForm
size 197 241
position 0 0
font "10.MS Sans Serif"
title "Application Information"
styles visible caption system-menu sizing-frame minimize-box maximize-box

#       id  kind    text    x   y    w    h    font  styles
control 101 edit    ""      0   5    195  195  -     multi-line read-only want-return vscroll sunken word-wrap
control 102 button  "Done"  75  210  38   16   -     tab-stop

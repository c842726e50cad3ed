# The main window's toolbar: one 24 x 24 image button, command 100, no text.
toolbar ID_Form1_toolb_data
image-size 24 24
button-size 31 30
#      command  image                  text
button 100      "icons/help24.png"     ""

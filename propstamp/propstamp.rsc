QELRSC 1
# propstamp: the open document's vault facts as configuration variables
name = propstamp
task = PROPSTAMP

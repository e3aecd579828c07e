QELRSC 1
# vaultbridge: vault operations for the Tandrel macro tool
name = vaultbridge
task = VAULTBRIDGE

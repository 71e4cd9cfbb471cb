// Removed once the broadcast connection lands.

// Shared user-interface services: skins, text scale, dialogs and the message API.

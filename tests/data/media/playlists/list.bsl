b.mp3

<?zpl version="2.0"?>
<smil><body><seq><media src="z.mp3"/></seq></body></smil>

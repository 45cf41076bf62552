[playlist]
File2=second.mp3
Title2=Second
File1 = first.mp3
file3=  http://radio.example/x  
File4
File5=
Length1=10
NumberOfEntries=5
Version=2

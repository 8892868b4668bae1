create table sales (n int, branch varchar(8), item varchar(12), qty int, price int);
insert into sales values
  (1, 'TOKYO', 'PENCIL', 120, 80), (2, 'TOKYO', 'NOTEBOOK', 45, 150), (3, 'TOKYO', 'ERASER', 200, 60),
  (4, 'OSAKA', 'PENCIL', 300, 80), (5, 'OSAKA', 'STAPLER', 12, 900),
  (6, 'NAGOYA', 'NOTEBOOK', 10, 150), (7, 'NAGOYA', 'FOLDER', 25, 220);
